#pragma once

#include "shift_hours.h"

#include <optional>

namespace valdex {

// A label placed in the calendar.
struct LabelDate {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // day of the month, 1-31
    int hour = 0;  // 0-23

    bool operator==(const LabelDate&) const = default;
};

// The calendar date of the label (yearDay, hour), day 0 being 1 January. `today` is the
// computer's date when the unit's clock was read: a day later in the year than today lies in the
// year before. No date for a day the label's year does not have, or an hour outside 0-23.
std::optional<LabelDate> LabelToDate(int yearDay, int hour, Today today);

} // namespace valdex
