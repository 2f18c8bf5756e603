#include "local_time.h"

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
    fields.tm_isdst = -1;
    const std::time_t made = std::mktime(&fields);
    if (made == static_cast<std::time_t>(-1) || made < 0)
        return false;
    out = static_cast<CalTime>(made);
    return true;
}

LocalFields ToLocalFields(CalTime time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&t, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     fields.tm_yday};
}

std::string FormatLocalTime(CalTime time, const char* pattern) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    localtime_r(&t, &fields);
    char buffer[128];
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
