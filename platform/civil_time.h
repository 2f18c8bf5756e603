#pragma once

#include "clock.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace valdex {

// Wall-clock arithmetic without a time zone: a date and time counted as if it were UTC. The
// units' clocks know no daylight saving, so their times are naive in this sense.

// Days from 1970-01-01 to the given Gregorian date (negative before it); month 1-12.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

// Seconds of the wall time counted from 1970-01-01 00:00, as if it were UTC.
CalTime NaiveSeconds(std::int64_t year, int month, int day, int hour, int minute, int second);

// The wall time of a naive count of seconds.
struct NaiveFields {
    std::int64_t year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int yearDay = 0; // 1 January is 0
};
NaiveFields ToNaiveFields(CalTime seconds);

// A date written "YYYY-MM-DD"; nothing for text of another form or a month or day out of range.
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};
std::optional<CivilDate> ReadIsoDate(std::string_view text);

// Division that rounds toward minus infinity, for instants before a boundary.
constexpr std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace valdex
