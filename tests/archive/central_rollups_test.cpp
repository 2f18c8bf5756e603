// The rollups the health rules and head office's pages read instead of the hours, on a real
// PostgreSQL server of the test's own: filled from the hours already there when a schema of
// version 3 is brought up to date, then kept by every batch of hours: each unit's newest hour,
// per unit and local date one bit per local hour for hours present, counted and flagged with the
// day's total, and per store and date the sum of its units' days.
#include "central_fixture.h"

#include <string>

namespace valdex {
namespace {

using test::HoursFrom;
using test::TimeZoneScope;
using RollupsTest = test::CentralTest;

constexpr Today kLate2026{2026, 350}; // 17 December 2026: labels of 2026 up to day 350
constexpr HourMarks kZeroFilled{true, false, false};

constexpr const char* kUnitDays =
    "SELECT store, unit, date, present_mask, counted_mask, flagged_mask, total"
    " FROM valdex_unit_days ORDER BY store, unit, date";
constexpr const char* kStoreDays =
    "SELECT store, date, total, units, present_all, flagged_any FROM valdex_store_days"
    " ORDER BY store, date";
constexpr const char* kStoreUnits =
    "SELECT store, unit, COALESCE(to_char(last_hour_start AT TIME ZONE 'UTC',"
    " 'YYYY-MM-DD HH24:MI'), '-') FROM valdex_store_units ORDER BY store, unit";

// Back to what version 3 of the schema held: its hours only.
constexpr const char* kBackToVersion3 =
    "DROP TABLE valdex_store_places, valdex_store_days, valdex_run_units, valdex_runs,"
    " valdex_unit_days, valdex_store_units, valdex_closed_days, valdex_opening_hours,"
    " valdex_stores;"
    "DROP INDEX valdex_hours_outages; DELETE FROM valdex_hours;"
    "DELETE FROM valdex_schema WHERE version >= 4";

std::int64_t Save(CountArchive& archive, char unit, std::vector<WrittenHour> hours) {
    return test::SaveInNewRun(archive, unit, std::move(hours), kLate2026);
}

TEST_F(RollupsTest, TheMigrationFillsStoresUnitsAndDaysFromTheHours) {
    Save(archive, 'a', {{340, 5, 1, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    central(kBackToVersion3);
    // east: its newest row placed in Berlin, an older one in UTC; west: a row of version 1,
    // without a zone.
    central("INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged,"
            " gap_filled, outage, start, utc_offset, time_zone) VALUES"
            " ('east', 'a', '2026-12-14', 9, 3, false, false, false, false,"
            " '2026-12-14 08:00Z', 60, 'Europe/Berlin'),"
            " ('east', 'a', '2026-12-14', 10, 0, true, false, false, false,"
            " '2026-12-14 09:00Z', 60, 'Europe/Berlin'),"
            " ('east', 'a', '2026-12-14', 11, 0, false, false, false, false,"
            " '2026-12-14 10:00Z', 60, 'Europe/Berlin'),"
            " ('east', 'a', '2026-12-14', 12, 0, false, false, false, true,"
            " '2026-12-14 11:00Z', 60, 'Europe/Berlin'),"
            " ('east', 'b', '2026-12-01', 5, 7, false, false, false, false,"
            " '2026-12-01 05:00Z', 0, 'UTC'),"
            " ('west', 'b', '2026-12-14', 8, 2, false, false, false, false, NULL, NULL, NULL)");
    Save(archive, 'a', {{341, 5, 1, {}}});

    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(central("SELECT version FROM valdex_schema ORDER BY version"), "1\n2\n3\n4\n5");
    EXPECT_EQ(central("SELECT store, time_zone, default_opens, default_closes,"
                      " last_forward_at IS NULL FROM valdex_stores WHERE store <> 'north'"
                      " ORDER BY store"),
              "east|Europe/Berlin|8|21|t\nwest|UTC|8|21|t");
    EXPECT_EQ(central(kStoreUnits), "east|a|2026-12-14 11:00\neast|b|2026-12-01 05:00\n"
                                    "north|a|2026-12-08 05:00\nwest|b|-");
    // Hours 9 to 12: 9 counted, 10 zero-filled, 12 an outage.
    EXPECT_EQ(central(kUnitDays), "east|a|2026-12-14|7680|512|5120|3\n"
                                  "east|b|2026-12-01|32|32|0|7\n"
                                  "north|a|2026-12-08|32|32|0|1\n"
                                  "west|b|2026-12-14|256|256|0|2");
    EXPECT_EQ(central(kStoreDays), "east|2026-12-01|7|1|32|0\n"
                                   "east|2026-12-14|3|1|7680|5120\n"
                                   "north|2026-12-08|1|1|32|0\n"
                                   "west|2026-12-14|2|1|256|0");
}

// A recollected hour replaces its row; the day's masks follow its new count and marks, and the
// unit's newest hour stays the newest.
TEST_F(RollupsTest, AResentHourWithANewCountGivesTheDaysMasksAnew) {
    Save(archive, 'a', {{340, 9, 0, {}}, {340, 10, 0, kZeroFilled}, {340, 11, 3, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(central(kUnitDays), "north|a|2026-12-07|3584|2048|1024|3");

    Save(archive, 'a', {{340, 9, 4, {}}, {340, 10, 2, {}}});
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(central(kUnitDays), "north|a|2026-12-07|3584|3584|0|9");
    EXPECT_EQ(central(kStoreDays), "north|2026-12-07|9|1|3584|0");
    EXPECT_EQ(central(kStoreUnits), "north|a|2026-12-07 11:00");
}

// Berlin's clocks go back on 25 October 2026: 25 hours, 02:00 twice. Each local hour is one bit;
// either 02:00 counting sets its counted bit.
TEST_F(RollupsTest, ADaylightSavingDayHasOneBitPerLocalHour) {
    TimeZoneScope berlin("Europe/Berlin");
    std::vector<WrittenHour> hours = HoursFrom(296, 22, 25);  // 00:00 to 23:00 local, 1 each
    hours[2].count = 0;                                       // 02:00 summer time
    hours[3].count = 5;                                       // 02:00 winter time
    hours[4] = {hours[4].day, hours[4].hour, 0, kZeroFilled}; // 03:00
    Save(archive, 'a', hours);

    ForwardReport report;
    const ArchiveResult forwarded = forward(report, "north", "Europe/Berlin");
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.sent, 25);
    EXPECT_EQ(central(kUnitDays), "north|a|2026-10-25|16777215|16777207|8|27");
    EXPECT_EQ(central(kStoreUnits), "north|a|2026-10-25 22:00");
}

// A store whose zone changed sends its hours again under their new local dates: the date they
// left is worked out again too.
TEST_F(RollupsTest, AnHourMovedToAnotherLocalDateLeavesItsOldDate) {
    Save(archive, 'a', {{340, 23, 1, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(central(kUnitDays), "north|a|2026-12-07|8388608|8388608|0|1");

    TimeZoneScope berlin("Europe/Berlin");
    Save(archive, 'a', {{340, 23, 1, {}}});
    const ArchiveResult forwarded = forward(report, "north", "Europe/Berlin");
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(central(kUnitDays), "north|a|2026-12-07|0|0|0|0\nnorth|a|2026-12-08|1|1|0|1");
    EXPECT_EQ(central(kStoreDays), "north|2026-12-07|0|1|0|0\nnorth|2026-12-08|1|1|1|0");
}

} // namespace
} // namespace valdex
