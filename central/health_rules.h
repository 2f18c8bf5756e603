#pragma once

#include "archive/central_session.h"
#include "central/chain_health.h"

#include <string>
#include <vector>

namespace valdex {

// One statement of the health read, with its values: what the read runs, and what a benchmark
// explains.
struct HealthQuery {
    const char* what; // "the stores", "the units", "the dead sensors"
    std::string sql;
    std::vector<std::string> values;
};

// The read's statements as of `now`, in the order ReadChainHealth runs them.
std::vector<HealthQuery> HealthQueries(UnixTime now, const HealthThresholds& thresholds);

// Reads every store's health as of `now` from the central database: the calendar, the runs and
// unit outcomes, and the rollups the forwarder keeps, so that no rule reads more than a week of
// raw hours (the outage hours, through their own index). Each rule counts only what happened on
// days the store's calendar has open: a closed day never makes a rule fire. The session's
// where() starts a failure's reason.
ArchiveResult ReadChainHealth(CentralSession& session, UnixTime now,
                              const HealthThresholds& thresholds, ChainHealth& health);

} // namespace valdex
