#pragma once

#include "clock.h"

#include <optional>
#include <string>

namespace valdex {

// Broken-down local time. month is 1-12, yearDay counts 1 January as 0.
struct LocalFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int yearDay = 0;
    int utcOffsetSeconds = 0; // local time minus UTC, e.g. 7200 for +02:00
};

// A local wall time resolved to one instant, with the UTC offset it was read at.
struct ResolvedLocalTime {
    CalTime instant = 0;
    int utcOffsetSeconds = 0;
};

// Builds a calendar time from local fields, normalising out-of-range fields the way mktime
// does and letting the system decide daylight saving. Fails when the result is not a time from
// 1970 on.
bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, CalTime& out);

LocalFields ToLocalFields(CalTime time);

// The instant of a local wall time, by this machine's zone rules, where a daylight-saving change
// makes it ambiguous or leaves it out: a repeated time (autumn) is its first occurrence, which
// is the one in daylight time; a skipped time (spring) is read with the offset in force before
// the change. Fails for a result before 1970.
std::optional<ResolvedLocalTime> ResolveLocalTime(int year, int month, int day, int hour,
                                                  int minute, int second);

// "2026-10-25T02:05:13+02:00": the local time of the instant with its UTC offset.
std::string FormatInstant(CalTime time);

// The Gregorian rule: every fourth year, but not centuries unless divisible by 400.
bool IsLeapYear(long long year);
int YearLength(long long year);

// strftime in local time.
std::string FormatLocalTime(CalTime time, const char* pattern);

} // namespace valdex
