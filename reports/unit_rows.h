#pragma once

#include "archive/count_archive.h"

#include <array>
#include <string>
#include <vector>

namespace valdex {

// How a unit stands, worst last: the colour of its row's state cell.
enum class UnitState { Good, Check, Fault };

// The columns of the units table, in order.
inline constexpr std::array<const char*, 8> kUnitColumns = {
    "Unit",      "Last collected", "Last clock error", "Outages",
    "Not saved", "No answer",      "Dead-sensor days", "State"};

// One row of the units table, as shown and as exported.
struct UnitRow {
    std::array<std::string, kUnitColumns.size()> cells;
    UnitState state = UnitState::Good;

    bool operator==(const UnitRow&) const = default;
};

// The days of the recent period the units table covers, today included.
inline constexpr int kHealthPeriodDays = 30;

// The table's row for one unit on `today` ("YYYY-MM-DD"). The state says Fault for a unit not
// collected for more than 2 days (or never) or with 3 or more dead-sensor days, and Check for
// one with a dead-sensor day, a run not saved or not answered, a power outage, or a clock error
// over 10 minutes; the state cell names every reason.
UnitRow UnitRowFor(const UnitHealth& health, const std::string& today);

} // namespace valdex
