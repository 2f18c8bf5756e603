// The hours of a local date under real zone rules: 23, 24 or 25 of them, a skipped or repeated
// hour wherever the zone's change puts it, half-hour offsets and changes.
#include "day_shapes.h"
#include "reports/day_series.h"
#include "reports/local_day_hours.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace valdex::test {
namespace {

TEST(LocalHoursOfDateTest, EveryWholeLocalHourOfTheDateInTimeOrder) {
    struct Case {
        const char* zone;
        const char* date;
        std::vector<LocalHourStart> hours;
    };
    const Case cases[] = {
        {"UTC", "2026-05-06", PlainDay()},
        {"Europe/Berlin", "2026-10-25", BerlinAutumnDay()},
        {"Europe/Berlin", "2026-03-29", BerlinSpringDay()},
        {"Australia/Lord_Howe", "2026-04-05", LordHoweAutumnDay()},
        // 02:00 at +10:30 becomes 02:30 at +11:00: 02:00 does not exist.
        {"Australia/Lord_Howe", "2026-10-04",
         Join(Hours(UtcAt(2026, 10, 3, 13, 30), 2, 630), Hours(UtcAt(2026, 10, 3, 16), 21, 660))},
        {"Asia/Kolkata", "2026-05-06", Hours(UtcAt(2026, 5, 5, 18, 30), 24, 330)},
        // Chile moves its clocks at midnight: the day ends with 23:00 twice, or starts at 01:00.
        {"America/Santiago", "2026-04-04",
         Join(Hours(UtcAt(2026, 4, 4, 3), 24, -180), Hours(UtcAt(2026, 4, 5, 3), 1, -240))},
        {"America/Santiago", "2026-09-06", Hours(UtcAt(2026, 9, 6, 4), 23, -180)},
        {"Europe/Berlin", "2026-02-30", {}},
        {"Europe/Berlin", "2026-10-25 ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.date);
        const TimeZoneScope zone(c.zone);
        EXPECT_EQ(LocalHoursOfDate(c.date), c.hours);
    }
}

// The store hours a date has, each local hour once: what a whole day archives.
TEST(StoreHoursOfDateTest, EachLocalHourInTheStoreHoursOnce) {
    struct Case {
        const char* zone;
        const char* date;
        int start;
        int end;
        int hours;
    };
    const Case cases[] = {
        {"UTC", "2026-05-06", 8, 21, 13},           {"Europe/Berlin", "2026-05-06", 0, 24, 24},
        {"Europe/Berlin", "2026-03-29", 8, 21, 13}, {"Europe/Berlin", "2026-03-29", 0, 24, 23},
        {"Europe/Berlin", "2026-03-29", 2, 3, 0},   {"Europe/Berlin", "2026-10-25", 0, 24, 24},
        {"Europe/Berlin", "2026-10-25", 2, 3, 1},   {"America/Santiago", "2026-09-06", 0, 8, 7},
        {"Europe/Berlin", "2026-02-30", 8, 21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.zone << " " << c.date << " " << c.start << ".." << c.end);
        const TimeZoneScope zone(c.zone);
        EXPECT_EQ(StoreHoursOfDate(c.date, c.start, c.end), c.hours);
    }
}

// An empty day of 25 hours still shows them all, the repeated one told apart.
TEST(LocalHoursOfDateTest, AnEmptyDayShowsItsHours) {
    const TimeZoneScope zone("Europe/Berlin");
    const DaySeries series = DayBars({}, LocalHoursOfDate("2026-10-25"), 0, 8, 21);
    ASSERT_EQ(series.hours.size(), 25u);
    EXPECT_EQ(series.hours[1].label, "01:00");
    EXPECT_EQ(series.hours[2].label, "02:00 +02:00");
    EXPECT_EQ(series.hours[3].label, "02:00 +01:00");
    EXPECT_EQ(series.hours[4].label, "03:00");
    EXPECT_EQ(series.hours[24].label, "23:00");
}

} // namespace
} // namespace valdex::test
