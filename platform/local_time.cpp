/*
 * Converts between counts of seconds since 1970 and this machine's local wall time. ToLocalFields
 * does the breaking down for FormatInstant and, through UtcOffsetAt, for ResolveLocalTime, which
 * tries UTC offsets and checks each one. MakeLocalTime leaves the same choice to mktime.
 */
#include "local_time.h"

#include "civil_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace valdex {

bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, CalTime& out) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value makes mktime find out whether daylight time applies; the zero from the
    // initialiser would claim standard time.
    fields.tm_isdst = -1;
    const std::time_t made = std::mktime(&fields);
    // -1 is mktime's error and also the last second of 1969, so both are refused; out keeps its
    // old value.
    if (made == static_cast<std::time_t>(-1) || made < 0)
        return false;
    out = static_cast<CalTime>(made);
    return true;
}

LocalFields ToLocalFields(CalTime time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&t, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1,
            fields.tm_mday,        fields.tm_hour,
            fields.tm_min,         fields.tm_sec,
            fields.tm_yday,        static_cast<int>(fields.tm_gmtoff)};
}

namespace {

int UtcOffsetAt(CalTime time) {
    return ToLocalFields(time).utcOffsetSeconds;
}

} // namespace

// The offsets in force a day before and a day after the wall time are the only ones it can be
// read with, as no zone changes its offset twice within a day. A candidate holds when the
// instant it gives shows that wall time again.
std::optional<ResolvedLocalTime> ResolveLocalTime(int year, int month, int day, int hour,
                                                  int minute, int second) {
    constexpr CalTime kDay = 86400;
    const CalTime wall = NaiveSeconds(year, month, day, hour, minute, second);
    const int before = UtcOffsetAt(wall - kDay);
    const int after = UtcOffsetAt(wall + kDay);
    std::optional<ResolvedLocalTime> found;
    for (const int offset : {before, after}) {
        const CalTime instant = wall - offset;
        if (UtcOffsetAt(instant) != offset)
            continue;
        // In autumn, with offsets 7200 before and 3600 after, a repeated 02:30 holds with both;
        // wall - 7200 is the smaller instant and stays.
        if (!found || instant < found->instant)
            found = ResolvedLocalTime{instant, offset};
    }
    // In spring, with offsets 3600 and 7200, a skipped 02:30 holds with neither; wall - 3600 then
    // shows as 03:30.
    if (!found)
        found = ResolvedLocalTime{wall - before, before};
    if (found->instant < 0)
        return std::nullopt;
    return found;
}

std::string FormatInstant(CalTime time) {
    const LocalFields local = ToLocalFields(time);
    const int offsetMinutes = local.utcOffsetSeconds / 60;
    // The sign is printed apart, so -5400 seconds gives 90 minutes and "-01:30".
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.year,
                  local.month, local.day, local.hour, local.minute, local.second,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string FormatLocalTime(CalTime time, const char* pattern) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&t, &fields);
    char buffer[128];
    // strftime returns 0 when the text does not fit, leaving the buffer unspecified; the length
    // then yields an empty string.
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &fields);
    return std::string(buffer, length);
}

bool IsLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int YearLength(long long year) {
    return IsLeapYear(year) ? 366 : 365;
}

} // namespace valdex
