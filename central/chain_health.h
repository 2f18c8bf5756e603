#pragma once

// The health of a chain's stores as the central database tells it: what valdex-central reads
// from the database and serves as metrics and JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valdex {

// The health rules, each with its own threshold (HealthThresholds).
enum class HealthRule {
    SilentStore,      // nothing forwarded for more than N open hours
    DeadSensor,       // every open hour of the newest open day counted 0 while other units counted
    UnitNotAnswering, // no answer in each of the unit's newest K runs
    CountsNotSaved,   // not saved in each of the unit's newest K runs
    ClockDrift,       // the clock error of the newest reading is more than M minutes
    PowerOutages,     // outage hours on D or more dates of the last 7 days
};

// The rule's name in metrics, JSON and the README's table, e.g. "silent_store".
const char* HealthRuleName(HealthRule rule);

struct HealthThresholds {
    int silentStoreOpenHours = 24;
    int notAnsweringRuns = 3;
    int notSavedRuns = 3;
    int clockDriftMinutes = 10;
    int outageDays = 2;
};

// Seconds since 1970 UTC.
using UnixTime = std::int64_t;

struct UnitHealthState {
    char unit = 'a';
    std::optional<UnixTime> lastHourStart; // the newest forwarded hour
    std::optional<int> clockErrorMinutes;  // of the newest run that read the clock
    std::string lastResult;                // the result code of its newest run; "" if none
    std::vector<HealthRule> firing;        // in the order of HealthRule
};

struct StoreHealthState {
    std::string store; // as the store names itself: any bytes, not necessarily UTF-8
    std::string timeZone;
    bool openNow = false;
    std::optional<std::string> closedToday; // the reason, when the calendar has today closed
    std::optional<UnixTime> lastForwardAt;
    int silentOpenHours = 0; // open hours since the last forwarding, at most 336
    int completeRuns7d = 0;
    int incompleteRuns7d = 0;
    std::vector<HealthRule> firing;     // store rules only
    std::vector<UnitHealthState> units; // by letter
};

struct ChainHealth {
    UnixTime generatedAt = 0;
    bool databaseUp = false;
    double refreshSeconds = 0;            // how long reading it took
    std::string problem;                  // why the database could not be read; "" when it could
    std::vector<StoreHealthState> stores; // by store name
};

} // namespace valdex
