/*
 * Turns one unit's health record into a table row of eight text cells and a state. The figures are
 * tested one after another and each finding goes into one of two lists, faults or checks; which
 * lists are empty then decides the state. A fault outranks a check, but the check reasons are
 * still shown after it. Today's date is passed in, so the same input gives the same row.
 */
#include "unit_rows.h"

#include "period_series.h"

#include <cstdlib>
#include <optional>

namespace valdex {
namespace {

// Collections more than this many days old make a unit's state a fault: a nightly collection
// missed twice.
constexpr int kStaleDays = 2;
constexpr int kFaultDeadSensorDays = 3;
constexpr int kCheckClockErrorMinutes = 10;

// Minutes with their sign: 12 gives "+12 min", -5 gives "-5 min" and 0 gives "0 min". An unknown
// error gives an empty cell, so it is not taken for zero.
std::string ClockErrorText(const UnitHealth& health) {
    if (!health.clockErrorKnown)
        return "";
    // Appended rather than `"+" + std::to_string(...)`, which GCC 12 at -O3 takes for an
    // overlapping copy (a false -Wrestrict).
    const int minutes = health.lastClockErrorMinutes;
    std::string text(minutes > 0 ? "+" : "");
    text += std::to_string(minutes);
    text += " min";
    return text;
}

void AddReason(std::string& reasons, const std::string& reason) {
    if (!reasons.empty())
        reasons += "; ";
    reasons += reason;
}

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

UnitRow UnitRowFor(const UnitHealth& health, const std::string& today) {
    UnitRow row;
    // The order must follow kUnitColumns. The last cell stays empty until the state is known.
    row.cells = {std::string(1, health.unit),
                 health.lastCollected,
                 ClockErrorText(health),
                 std::to_string(health.powerOutages),
                 std::to_string(health.notSavedRuns),
                 std::to_string(health.noAnswerRuns),
                 std::to_string(health.deadSensorDays),
                 ""};
    std::string faults;
    std::string checks;
    const std::optional<int> age = health.lastCollected.size() >= 10
                                       ? DaysBetween(health.lastCollected.substr(0, 10), today)
                                       : std::nullopt;
    // Empty is tested first, as it leaves the age unset too. An age of 2 days passes, 3 is a
    // fault, and a date that gives no age counts as stale.
    if (health.lastCollected.empty())
        AddReason(faults, "never collected");
    else if (!age || *age > kStaleDays)
        AddReason(faults, "not collected since " + health.lastCollected.substr(0, 10));
    // The count lands in one list at most: 3 is a fault, 1 or 2 a check.
    if (health.deadSensorDays >= kFaultDeadSensorDays)
        AddReason(faults, Plural(health.deadSensorDays, "dead-sensor day", "dead-sensor days"));
    else if (health.deadSensorDays > 0)
        AddReason(checks, Plural(health.deadSensorDays, "dead-sensor day", "dead-sensor days"));
    if (health.notSavedRuns > 0)
        AddReason(checks, Plural(health.notSavedRuns, "run not saved", "runs not saved"));
    if (health.noAnswerRuns > 0)
        AddReason(checks, Plural(health.noAnswerRuns, "run without answer", "runs without answer"));
    if (health.powerOutages > 0)
        AddReason(checks, Plural(health.powerOutages, "power outage", "power outages"));
    // Either direction counts: -11 is reported, 10 is not.
    if (health.clockErrorKnown && std::abs(health.lastClockErrorMinutes) > kCheckClockErrorMinutes)
        AddReason(checks, "clock off by " + ClockErrorText(health));

    std::string& state = row.cells.back();
    if (!faults.empty()) {
        row.state = UnitState::Fault;
        state = "Fault: " + faults;
        if (!checks.empty())
            state += "; " + checks;
    } else if (!checks.empty()) {
        row.state = UnitState::Check;
        state = "Check: " + checks;
    } else {
        state = "Good";
    }
    return row;
}

} // namespace valdex
