#pragma once

#include "archive/count_archive.h"
#include "reports/local_day_hours.h"

#include <chrono>
#include <string>
#include <vector>

namespace valdex::test {

// A UTC date and time in seconds since 1970.
inline CalTime UtcAt(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    const std::chrono::sys_days date{std::chrono::year_month_day{
        std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
    return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60;
}

// `count` hours one after another from `first`, all at one UTC offset.
inline std::vector<LocalHourStart> Hours(CalTime first, int count, int utcOffsetMinutes) {
    std::vector<LocalHourStart> hours;
    for (int i = 0; i < count; ++i) {
        const CalTime start = first + i * 3600;
        const CalTime wall = start + utcOffsetMinutes * 60;
        const CalTime ofDay = (wall % 86400 + 86400) % 86400;
        hours.push_back({start, static_cast<int>(ofDay / 3600), utcOffsetMinutes});
    }
    return hours;
}

inline std::vector<LocalHourStart> Join(std::vector<LocalHourStart> first,
                                        const std::vector<LocalHourStart>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The days of the tests, as the zone rules have them (checked by LocalHoursOfDateTest).
// 6 May 2026 in UTC: 24 hours.
inline std::vector<LocalHourStart> PlainDay() {
    return Hours(UtcAt(2026, 5, 6, 0), 24, 0);
}
// 25 October 2026 in Europe/Berlin: 03:00 summer time becomes 02:00 winter time, so 02:00 comes
// twice, first at +02:00, then at +01:00; 25 hours.
inline std::vector<LocalHourStart> BerlinAutumnDay() {
    return Join(Hours(UtcAt(2026, 10, 24, 22), 3, 120), Hours(UtcAt(2026, 10, 25, 1), 22, 60));
}
// 29 March 2026 in Europe/Berlin: 02:00 winter time becomes 03:00 summer time; 23 hours.
inline std::vector<LocalHourStart> BerlinSpringDay() {
    return Join(Hours(UtcAt(2026, 3, 28, 23), 2, 60), Hours(UtcAt(2026, 3, 29, 1), 21, 120));
}
// 5 April 2026 in Australia/Lord_Howe: 02:00 at +11:00 becomes 01:30 at +10:30; the local whole
// hours are 00:00 and 01:00 at +11:00, then 02:00 to 23:00 at +10:30.
inline std::vector<LocalHourStart> LordHoweAutumnDay() {
    return Join(Hours(UtcAt(2026, 4, 4, 13), 2, 660), Hours(UtcAt(2026, 4, 4, 15, 30), 22, 630));
}
// The hours a unit whose clock was set at +11:00 counts on that date: whole UTC hours, so after
// the change each starts at half past local time, the last at 23:30.
inline std::vector<LocalHourStart> LordHoweUnitHours() {
    return Join(Hours(UtcAt(2026, 4, 4, 13), 2, 660), Hours(UtcAt(2026, 4, 4, 15), 23, 630));
}

inline ArchivedHour Row(char unit, const LocalHourStart& hour, int count, HourMarks marks = {}) {
    ArchivedHour row;
    row.unit = unit;
    row.hour = hour.hour;
    row.start = hour.start;
    row.utcOffsetMinutes = hour.utcOffsetMinutes;
    row.count = count;
    row.marks = marks;
    return row;
}

} // namespace valdex::test
