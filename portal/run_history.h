#pragma once

#include "archive/central_session.h"
#include "central/chain_health.h"
#include "portal_locale.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace valdex {

// One of a store's newest runs, with what each unit did in it.
struct RunColumn {
    std::int64_t runId = 0;
    UnixTime startedAt = 0;
    int errorLines = 0;
    std::map<char, std::string> results; // the unit's result code ("saved", "no_answer", ...)
};

inline constexpr int kHistoryRuns = 30;

// The store's newest kHistoryRuns runs, newest first, and the units it has.
ArchiveResult ReadRunHistory(CentralSession& session, const std::string& store,
                             std::vector<char>& units, std::vector<RunColumn>& runs);

// A store's health page: its rules and state from the health, then a table of its units (rows)
// against its newest runs (columns), each cell the unit's outcome in words.
std::string RunHistoryHtml(const StoreHealthState* health, const std::vector<char>& units,
                           const std::vector<RunColumn>& runs, const PortalLocale& locale);

// The same table as CSV: one line per run and unit.
std::string RunHistoryCsv(const std::string& store, const std::vector<RunColumn>& runs);

} // namespace valdex
