/*
 * Converts between naive times, the units' time text and single clock hours. The conversions use
 * the UTC functions gmtime_r and timegm, so the computer's time zone and daylight saving never
 * shift a unit's time.
 */
#include "unit_time.h"

#include <cstdio>
#include <cstdlib>

namespace doorsim {
namespace {

std::tm NaiveFields(std::time_t naiveTime) {
    std::tm fields{};
    gmtime_r(&naiveTime, &fields);
    return fields;
}

int DaysInYear(int year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 366 : 365;
}

// Columns beyond the end of a short text count as 0, as does text without leading digits.
int ColumnValue(const std::string& text, std::size_t first, std::size_t length) {
    return first < text.size() ? std::atoi(text.substr(first, length).c_str()) : 0;
}

} // namespace

std::string FormatUnitTime(std::time_t naiveTime) {
    const std::tm fields = NaiveFields(naiveTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%03d:%02d:%02d", fields.tm_year + 1900, fields.tm_yday,
                  fields.tm_hour, fields.tm_min);
    return text;
}

// "2024:059:13:05" gives January 60th, which timegm turns into February 29th, 13:05. naiveTime is
// left unchanged on failure.
bool ParseUnitTime(const std::string& text, std::time_t& naiveTime) {
    std::tm fields{};
    fields.tm_year = ColumnValue(text, 0, 4) - 1900;
    fields.tm_mday = ColumnValue(text, 5, 3) + 1; // timegm spreads the day of the year
    fields.tm_hour = ColumnValue(text, 9, 2);
    fields.tm_min = ColumnValue(text, 12, 2);
    const std::time_t made = timegm(&fields);
    if (made == static_cast<std::time_t>(-1))
        return false;
    naiveTime = made;
    return true;
}

UnitHour UnitHour::Holding(std::time_t naiveTime) {
    const std::tm fields = NaiveFields(naiveTime);
    return UnitHour{fields.tm_year + 1900, fields.tm_yday, fields.tm_hour};
}

void UnitHour::StepBack() {
    if (--hour >= 0)
        return;
    hour = 23;
    if (--day >= 0)
        return;
    // The year goes down first, so its own length counts: from hour 0 of day 0 in 2025 to hour 23
    // of day 365 in 2024.
    day = DaysInYear(--year) - 1;
}

void UnitHour::StepOn() {
    if (++hour < 24)
        return;
    hour = 0;
    if (++day < DaysInYear(year))
        return;
    day = 0;
    ++year;
}

} // namespace doorsim
