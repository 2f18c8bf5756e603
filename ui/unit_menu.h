#pragma once

#include "main_dlg.h"
#include "polling/poll_state.h"

#include <QMenu>
#include <memory>

namespace valdex {

// The tree's context menu: "Loopback &Test" on the root item and "&Select Unit" on a unit item,
// each only while no conversation is in progress and the port is open, and "Show &Counts..." on
// a unit item at any time; the entries call the window's handlers.
std::unique_ptr<QMenu> BuildUnitMenu(CMainDlg& dlg, int itemImage, PollState state, bool portOpen);

} // namespace valdex
