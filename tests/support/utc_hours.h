#pragma once

#include "archive/count_archive.h"
#include "platform/civil_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace valdex::test {

// The archive's own tests run in UTC, so that an hour's start is simply its date and hour read as
// UTC; daylight saving has tests of its own under real zones.
class UtcZone final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// The hour as an archive in UTC reads it back: started at its date and hour, at offset 0.
inline ArchivedHour Utc(ArchivedHour hour) {
    const int year = std::stoi(hour.date.substr(0, 4));
    const int month = std::stoi(hour.date.substr(5, 2));
    const int day = std::stoi(hour.date.substr(8, 2));
    hour.start = NaiveSeconds(year, month, day, hour.hour, 0, 0);
    hour.utcOffsetMinutes = 0;
    return hour;
}

inline std::vector<ArchivedHour> Utc(std::vector<ArchivedHour> hours) {
    for (ArchivedHour& hour : hours)
        hour = Utc(hour);
    return hours;
}

inline UnsentHour Utc(UnsentHour hour) {
    const ArchivedHour placed = Utc(ArchivedHour{hour.date, hour.hour});
    hour.start = placed.start;
    hour.utcOffsetMinutes = 0;
    return hour;
}

} // namespace valdex::test
