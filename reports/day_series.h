#pragma once

#include "archive/count_archive.h"
#include "local_day_hours.h"

#include <string>
#include <vector>

namespace valdex {

// One hour of a day's chart: the hour that started at one instant.
struct HourBar {
    int hour = 0;             // the local hour it started in, 0-23
    CalTime start = 0;        // the instant it started, seconds since 1970 UTC
    int utcOffsetMinutes = 0; // local time minus UTC at the start
    // Its local start, "14:00" or "02:30"; "02:00 +01:00" with the offset where two bars of the
    // day start at the same local time (the hour a clock change repeats).
    std::string label;
    long long count = 0;
    bool filled = false;    // a contributing hour was zero-filled, merged or gap-filled
    bool outage = false;    // a contributing unit marked a power outage in the hour
    bool archived = false;  // a contributing row exists for the hour
    bool storeHour = false; // storeHourStart <= hour < storeHourEnd

    bool operator==(const HourBar&) const = default;
};

// The hours of one day in time order, one per start instant: 24 bars on most days, 23 or 25 on
// the days of a clock change.
struct DaySeries {
    std::vector<HourBar> hours;
};

// Bars for the rows of one date (as CountArchive::readDay gives them): the rows of `unit`, or of
// every unit summed when unit is 0, rows of one start instant in one bar. Each of the date's
// local hours (LocalHoursOfDate) that no row's hour overlaps is a bar of its own with nothing
// archived, so a day shows all its hours however much of it was collected; a unit whose hours
// start at half past (its clock was set before a 30-minute change) keeps its own bars. Rows
// whose hour lies outside 0..23 are ignored.
DaySeries DayBars(const std::vector<ArchivedHour>& dayHours,
                  const std::vector<LocalHourStart>& dateHours, char unit, int storeHourStart,
                  int storeHourEnd);

// What a hover over the bar shows: "14:00  123 counted", "14:00  0 filled by the correction",
// "14:00  power outage, 0 counted", or "14:00  nothing archived" for an hour without a row; the
// bar's label first.
std::string HourTip(const HourBar& bar);

// How a bar is drawn and exported: an hour with a power outage, else one the correction filled or
// merged, else one counted as is; none for an hour without a row.
enum class HourKind { None, Counted, Filled, Outage };
HourKind KindOf(const HourBar& bar);
// "none", "counted", "filled", "outage".
const char* KindName(HourKind kind);

// The bar's start as ISO 8601 local time with its offset, "2026-10-25T02:00+02:00".
std::string LocalStartText(const HourBar& bar);

} // namespace valdex
