#pragma once

#include "clock.h"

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
};

// Builds a calendar time from local fields, normalising out-of-range fields the way mktime
// does and letting the system decide daylight saving. Fails when the result is not a time from
// 1970 on.
bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, CalTime& out);

LocalFields ToLocalFields(CalTime time);

// The Gregorian rule: every fourth year, but not centuries unless divisible by 400.
bool IsLeapYear(long long year);
int YearLength(long long year);

// strftime in local time.
std::string FormatLocalTime(CalTime time, const char* pattern);

} // namespace valdex
