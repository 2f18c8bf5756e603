/*
 * Checks the conversions between wall time and instants: ResolveLocalTime and FormatInstant in a
 * chosen zone, and NaiveSeconds with ToNaiveFields, which take no zone into account. Tests that
 * depend on the zone first create a TimeZoneScope, which has to exist before the call under test.
 * Many of the cases lie around the nights when clocks change, where a wall time can occur twice or
 * not at all.
 */
#include "platform/civil_time.h"
#include "platform/local_time.h"
#include "platform/zone_name.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

// 2026-10-25 00:00 UTC and 2026-03-29 00:00 UTC: the nights Europe's clocks go back and forward.
constexpr CalTime kOct25 = 1792886400;
// Berlin's clocks change at 01:00 UTC, one kHour after each of these instants: in October 03:00
// becomes 02:00, in March 02:00 becomes 03:00.
constexpr CalTime kMar29 = 1774742400;
constexpr CalTime kHour = 3600;

struct ResolveCase {
    const char* name;
    const char* zone;
    int year, month, day, hour, minute;
    CalTime instant;
    // The offset the wall time is read at, in seconds east of UTC. For the skipped hour this is
    // 3600, although Berlin is at 7200 from that very instant on.
    int offset;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const ResolveCase& row, std::ostream* out) {
    *out << row.name;
}

class ResolveLocalTimeTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLocalTimeTest, ReadsTheWallTimeInTheZone) {
    const ResolveCase& row = GetParam();
    const test::TimeZoneScope zone(row.zone);
    const std::optional<ResolvedLocalTime> resolved =
        ResolveLocalTime(row.year, row.month, row.day, row.hour, row.minute, 0);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->instant, row.instant);
    EXPECT_EQ(resolved->utcOffsetSeconds, row.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ResolveLocalTimeTest,
    ::testing::Values(
        ResolveCase{"Ordinary", "Europe/Berlin", 2026, 10, 24, 12, 0, kOct25 - 14 * kHour, 7200},
        // 02:00 comes twice: first in summer time.
        ResolveCase{"RepeatedHourIsTheFirst", "Europe/Berlin", 2026, 10, 25, 2, 30,
                    kOct25 + kHour / 2, 7200},
        ResolveCase{"AfterTheRepeat", "Europe/Berlin", 2026, 10, 25, 3, 0, kOct25 + 2 * kHour,
                    3600},
        // 02:00 never happens: read at winter time's +01:00, it is 03:00 summer time.
        ResolveCase{"SkippedHourAtTheOffsetBefore", "Europe/Berlin", 2026, 3, 29, 2, 0,
                    kMar29 + kHour, 3600},
        ResolveCase{"HalfHourZone", "Asia/Kolkata", 2026, 1, 1, 10, 0,
                    1767225600 + 4 * kHour + kHour / 2, 19800},
        // Lord Howe goes back from +11:00 to +10:30 at 02:00 on 5 April 2026.
        ResolveCase{"HalfHourRepeat", "Australia/Lord_Howe", 2026, 4, 5, 1, 45, 1775313900, 39600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveLocalTimeTest, RefusesTimesBefore1970) {
    const test::TimeZoneScope zone("Europe/Berlin");
    // Year 0 lies far before the epoch; the answer is an empty optional and not a negative
    // instant.
    EXPECT_FALSE(ResolveLocalTime(0, 1, 1, 0, 0, 0).has_value());
}

TEST(FormatInstantTest, ShowsTheOffsetThatTellsARepeatedHourApart) {
    const test::TimeZoneScope zone("Europe/Berlin");
    EXPECT_EQ(FormatInstant(kOct25 + 5 * 60), "2026-10-25T02:05:00+02:00");
    EXPECT_EQ(FormatInstant(kOct25 + kHour + 5 * 60), "2026-10-25T02:05:00+01:00");
    const test::TimeZoneScope west("America/St_Johns");
    EXPECT_EQ(FormatInstant(kOct25), "2026-10-24T21:30:00-02:30");
}

TEST(LocalZoneNameTest, NamesTheZoneOfTz) {
    const test::TimeZoneScope zone("Australia/Sydney");
    EXPECT_EQ(LocalZoneName(), "Australia/Sydney");
}

struct NaiveCase {
    std::int64_t year;
    int month, day, hour, minute, second;
    CalTime seconds;
    // Counted from 0, so 29 February is 31 + 28 = 59 and 31 December 2026 is 364.
    int yearDay;
};

TEST(NaiveTimeTest, CountsWallTimeAsIfItWereUtc) {
    for (const NaiveCase& row :
         {NaiveCase{1970, 1, 1, 0, 0, 0, 0, 0}, NaiveCase{2024, 2, 29, 23, 59, 59, 1709251199, 59},
          NaiveCase{2026, 12, 31, 12, 0, 0, 1798718400, 364},
          NaiveCase{1969, 12, 31, 23, 0, 0, -3600, 364}}) {
        EXPECT_EQ(NaiveSeconds(row.year, row.month, row.day, row.hour, row.minute, row.second),
                  row.seconds);
        // At -3600 the day must be rounded down to -1, which leaves 82800 seconds and so 23:00 on
        // 31 December 1969; rounding towards zero would give day 0 and a negative hour.
        const NaiveFields fields = ToNaiveFields(row.seconds);
        EXPECT_EQ(fields.year, row.year);
        EXPECT_EQ(fields.month, row.month);
        EXPECT_EQ(fields.day, row.day);
        EXPECT_EQ(fields.hour, row.hour);
        EXPECT_EQ(fields.second, row.second);
        EXPECT_EQ(fields.yearDay, row.yearDay);
    }
    // Months past December roll into the next year, as mktime's do.
    EXPECT_EQ(NaiveSeconds(2025, 13, 1, 0, 0, 0), NaiveSeconds(2026, 1, 1, 0, 0, 0));
}

} // namespace
} // namespace valdex
