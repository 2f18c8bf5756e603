#pragma once

#include "archive/count_archive.h"

#include <array>
#include <vector>

namespace valdex {

// One hour of a day's chart.
struct HourBar {
    int hour = 0;
    long long count = 0;
    bool filled = false;    // a contributing hour was zero-filled, merged or gap-filled
    bool archived = false;  // a contributing row exists for the hour
    bool storeHour = false; // storeHourStart <= hour < storeHourEnd

    bool operator==(const HourBar&) const = default;
};

// The 24 hours of one day, hour 0 first.
struct DaySeries {
    std::array<HourBar, 24> hours{};
};

// Bars for the rows of one date (as CountArchive::readDay gives them): the rows of `unit`, or of
// every unit summed when unit is 0. Rows whose hour lies outside 0..23 are ignored.
DaySeries DayBars(const std::vector<ArchivedHour>& dayHours, char unit, int storeHourStart,
                  int storeHourEnd);

} // namespace valdex
