#pragma once

#include "central/chain_health.h"
#include "central/portal_users.h"
#include "portal_locale.h"

#include <string>

namespace valdex {

// How a store stands on the fleet board, worst first.
enum class StoreState { Silent, NeedsAttention, ClosedToday, Fine };

// A store is silent when its silent-store rule fires, needs attention when any other rule of it
// or its units fires, and is closed today or fine otherwise.
StoreState StateOf(const StoreHealthState& store);

// The fleet board of the stores the account sees: how many stand in each state, then a table
// of every store, worst first, with the rules that fire and its last forward and collection.
std::string HealthBoardHtml(const ChainHealth& health, const PortalUser& account,
                            const PortalLocale& locale);

// The same table as CSV: times as UTC RFC 3339, rules as their names.
std::string HealthBoardCsv(const ChainHealth& health, const PortalUser& account);

} // namespace valdex
