#pragma once

#include "archive/count_archive.h"
#include "collector/run_archive.h"
#include "config/config_values.h"

#include <optional>
#include <string>

namespace valdex {

// What the forwarding to the chain's central archive came to, in one line for standard error and
// the log.
struct CentralForwarding {
    bool attempted = false;
    bool ok = false;
    std::string outcome;
};

// The store's opening hours STORE_HOUR_START/END, times of 2000-01-01 local time as the settings
// hold them, as the whole hours the central archive keeps: a part hour counts as open, so the
// start rounds down and the end up, and an end at 24:00 (the next day's 00:00) is 24. Nothing
// when they are no times of that day or the end is not after the start.
std::optional<StoreHours> WholeStoreHours(CalTime start, CalTime end);

// The hours and runs of the run's archive not yet at the central archive that the settings name go
// there now; those it does not commit stay marked unsent for the next run. Nothing is tried when
// the settings name no central archive or the run's archive could not be opened. A server that
// stops answering holds the run no longer than the forwarding's time limit, and stopFd (readable
// once the program has been asked to close, -1: never) ends the forwarding at once.
CentralForwarding ForwardRunToCentral(RunArchive& runArchive, const ConfigValues& settings,
                                      int stopFd);

} // namespace valdex
