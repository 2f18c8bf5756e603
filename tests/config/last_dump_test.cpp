#include "config/last_dump.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

// 2026-10-25 00:00 UTC and 2026-03-29 00:00 UTC: the nights Europe's clocks go back and forward.
constexpr CalTime kOct25 = 1792886400;
constexpr CalTime kMar29 = 1774742400;
constexpr CalTime kHour = 3600;

struct LastDumpCase {
    const char* name;
    const char* timeValue; // LAST_DUMP_TIME_A
    const char* atValue;   // LAST_DUMP_AT_A
    LastDump read;
};

void PrintTo(const LastDumpCase& row, std::ostream* out) {
    *out << row.name;
}

class LastDumpTest : public ::testing::TestWithParam<LastDumpCase> {};

TEST_P(LastDumpTest, ReadsTheInstantOfTheLastDump) {
    const test::TimeZoneScope zone("Europe/Berlin");
    const LastDumpCase& row = GetParam();
    EXPECT_EQ(ReadLastDump(row.timeValue, row.atValue), row.read);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LastDumpTest,
    ::testing::Values(
        // The run at 02:05 summer time, and the one an hour later at 02:05 winter time, write
        // the same LAST_DUMP_TIME; the exact key tells them apart.
        LastDumpCase{"ExactSummer",
                     "2026:10:25:02",
                     "2026-10-25T02:05:13+02:00",
                     {kOct25 + 5 * 60 + 13, 7200}},
        LastDumpCase{"ExactWinter",
                     "2026:10:25:02",
                     "2026-10-25T02:05:13+01:00",
                     {kOct25 + kHour + 5 * 60 + 13, 3600}},
        // Without it, the repeated hour is its first occurrence, to the hour.
        LastDumpCase{"RepeatedHourAlone", "2026:10:25:02", "", {kOct25, 7200}},
        // A LAST_DUMP_TIME edited by hand, or moved on by an older valdex4, wins.
        LastDumpCase{"ExactOfAnotherHour",
                     "2026:10:24:02",
                     "2026-10-25T02:05:13+02:00",
                     {kOct25 - 24 * kHour, 7200}},
        LastDumpCase{"SkippedHourAlone", "2026:03:29:02", "", {kMar29 + kHour, 3600}},
        LastDumpCase{
            "ExactMalformed", "2026:10:25:02", "2026-10-25 02:05:13+02:00", {kOct25, 7200}},
        LastDumpCase{
            "ExactOutOfRange", "2026:10:25:02", "2026-10-25T25:05:13+02:00", {kOct25, 7200}},
        LastDumpCase{"HalfHourOffset",
                     "2026:10:25:07",
                     "2026-10-25T07:35:00+05:30",
                     {kOct25 + 2 * kHour + 5 * 60, 19800}},
        LastDumpCase{
            "NegativeOffset", "2026:10:24:21", "2026-10-24T21:30:00-02:30", {kOct25, -9000}},
        LastDumpCase{"NeitherReadable", "letters", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LastDumpAtKeyTest, NamesTheUpperCaseLetter) {
    EXPECT_EQ(LastDumpAtKey('a'), "LAST_DUMP_AT_A=");
    EXPECT_EQ(LastDumpAtKey('p'), "LAST_DUMP_AT_P=");
}

} // namespace
} // namespace valdex
