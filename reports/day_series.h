#pragma once

#include "archive/count_archive.h"

#include <array>
#include <string>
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

// What a hover over the bar shows: "14:00  123 counted", "14:00  0 filled by the correction", or
// "14:00  nothing archived" for an hour without a row.
std::string HourTip(const HourBar& bar);

} // namespace valdex
