#pragma once

#include "platform/clock.h"

#include <string>
#include <vector>

namespace valdex {

// An hour of a local date as the computer's time zone has it: an instant the wall clock shows
// a whole hour on that date.
struct LocalHourStart {
    CalTime start = 0;        // seconds since 1970 UTC
    int hour = 0;             // the local hour, 0-23
    int utcOffsetMinutes = 0; // local time minus UTC at the start

    bool operator==(const LocalHourStart&) const = default;
};

// The hours of the date "YYYY-MM-DD" in the computer's time zone (TZ or /etc/localtime), in time
// order: 24 on most days, 23 on the day a clock change skips an hour, 25 on the day one repeats
// an hour (that local hour twice, with its two offsets). None for a malformed date.
std::vector<LocalHourStart> LocalHoursOfDate(const std::string& date);

// How many of the local hours h with start <= h < end the date "YYYY-MM-DD" has in the computer's
// time zone, each once: end - start on most days, one fewer when a clock change skips one of
// them. 0 for a malformed date.
int StoreHoursOfDate(const std::string& date, int start, int end);

} // namespace valdex
