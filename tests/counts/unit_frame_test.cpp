#include "counts/unit_frame.h"

#include <gtest/gtest.h>
#include <limits>

namespace valdex {
namespace {

constexpr CalTime kHour = 3600;
constexpr CalTime kJan2006 = 1136073600; // 2006-01-01 00:00 UTC
// 2026-10-25 00:05 UTC: 02:05 summer time in Berlin, the night the clocks go back at 01:00 UTC.
constexpr CalTime kBerlinFallNight = 1792886700;
constexpr int kCest = 2 * 3600;
constexpr int kCet = 3600;
constexpr int kIst = 5 * 3600 + 1800; // Asia/Kolkata, +05:30

struct SlotCase {
    const char* name;
    CalTime lastDump;
    CalTime clockRead;
    int frameOffset;
    std::int64_t slots;
};

void PrintTo(const SlotCase& row, std::ostream* out) {
    *out << row.name;
}

class SlotCountTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotCountTest, CountsTheUnitsHours) {
    const SlotCase& row = GetParam();
    EXPECT_EQ(SlotCount(row.lastDump, row.clockRead, row.frameOffset), row.slots);
}

constexpr CalTime kMin = std::numeric_limits<CalTime>::min();
constexpr CalTime kMax = std::numeric_limits<CalTime>::max();

INSTANTIATE_TEST_SUITE_P(
    Times, SlotCountTest,
    ::testing::Values(
        SlotCase{"SameTime", kJan2006, kJan2006, 0, 0},
        SlotCase{"SixHoursAndMinutes", kJan2006, kJan2006 + 6 * kHour + 59 * 60, 0, 6},
        SlotCase{"NotQuiteAnHour", kJan2006, kJan2006 + 3599, 0, 0},
        SlotCase{"NotQuiteAnHourBack", kJan2006, kJan2006 - 3599, 0, 0},
        SlotCase{"LastDumpInTheFuture", kJan2006, kJan2006 - 7200, 0, -2},
        // The last dump counts from the start of its hour: 12:50 to 13:10 passes an hour start.
        SlotCase{"FromTheStartOfTheLastDumpsHour", kJan2006 + 50 * 60, kJan2006 + 70 * 60, 0, 1},
        SlotCase{"NeverDumped", 0, kJan2006, 0, kJan2006 / kHour},
        // 02:05 summer time to 02:05 winter time the next night: 25 real hours.
        SlotCase{"NightTheClocksGoBack", kBerlinFallNight, kBerlinFallNight + 25 * kHour, kCest,
                 25},
        // A half-hour zone's hours start at half past UTC: 10:20 to 11:40 IST passes 11:00 IST.
        SlotCase{"HalfHourZone", kJan2006 + 4 * kHour + 50 * 60, kJan2006 + 6 * kHour + 10 * 60,
                 kIst, 1},
        SlotCase{"DifferenceOverflowsUp", kMin, kMax, 0, kMax / 4 / kHour},
        SlotCase{"DifferenceOverflowsDown", kMax, kMin, 0, -(kMax / 4 / kHour)}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
    const char* name;
    int setOffset;
    int nowOffset;
    int clockErrorMinutes;
    int frame;
};

void PrintTo(const FrameCase& row, std::ostream* out) {
    *out << row.name;
}

class UnitFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(UnitFrameTest, KeepsTheOffsetTheClockWasSetIn) {
    const FrameCase& row = GetParam();
    EXPECT_EQ(UnitFrameOffset(row.setOffset, row.nowOffset, row.clockErrorMinutes), row.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, UnitFrameTest,
    ::testing::Values(
        FrameCase{"OnTime", kCet, kCet, 0, kCet},
        FrameCase{"DriftedSevenMinutes", kCet, kCet, 7, kCet},
        FrameCase{"DriftedALittleUnderAQuarter", kCet, kCet, -14, kCet},
        // After the autumn change the unit still shows summer time: an hour ahead.
        FrameCase{"SetInSummerReadInWinter", kCest, kCet, 60, kCest},
        FrameCase{"SetInSummerReadInWinterAndDrifted", kCest, kCet, 53, kCest},
        FrameCase{"SetInWinterReadInSummer", kCet, kCest, -60, kCet},
        // Set in summer by a run whose dump was not saved, so the stored offset is winter's.
        FrameCase{"SetSinceInAnotherOffset", kCet, kCest, 0, kCest},
        // Australia/Lord_Howe changes by half an hour.
        FrameCase{"HalfHourChange", 11 * 3600, 10 * 3600 + 1800, 30, 11 * 3600},
        FrameCase{"HalfHourZoneNeverSet", kIst, kIst, 3, kIst},
        FrameCase{"ClockDaysOff", kCet, kCet, 3 * 24 * 60, kCet}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    CalTime clockRead;
    int frameOffset;
    int labelDay;
    int labelHour;
    CalTime start;
};

void PrintTo(const StartCase& row, std::ostream* out) {
    *out << row.name;
}

class LabelStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(LabelStartTest, PlacesTheLabelAtItsInstant) {
    const StartCase& row = GetParam();
    EXPECT_EQ(LabelStart(row.labelDay, row.labelHour, FrameAt(row.clockRead, row.frameOffset)),
              row.start);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelStartTest,
    ::testing::Values(StartCase{"Utc", kJan2006 + 5 * kHour, 0, 0, 3, kJan2006 + 3 * kHour},
                      // Read at 02:05 winter time on 26 October; the unit's clock still runs in
                      // summer time, so its 02:00 of 25 October (day 297) began at 00:00 UTC and
                      // its 02:00 of 26 October at midnight UTC that night.
                      StartCase{"SummerFrameAfterTheChange", kBerlinFallNight + 25 * kHour, kCest,
                                297, 2, kBerlinFallNight - 5 * 60},
                      StartCase{"SummerFrameNextDay", kBerlinFallNight + 25 * kHour, kCest, 298, 2,
                                kBerlinFallNight - 5 * 60 + 24 * kHour},
                      StartCase{"HalfHourZone", kJan2006 + 12 * kHour, kIst, 0, 10,
                                kJan2006 + 4 * kHour + 1800},
                      // The unit's date decides the year: its 23:00 of 31 December 2005 on the
                      // first day of 2006.
                      StartCase{"YearBefore", kJan2006 + 2 * kHour, 0, 364, 23, kJan2006 - kHour}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelStartTest, RefusesADayTheYearDoesNotHave) {
    EXPECT_FALSE(LabelStart(365, 0, FrameAt(kJan2006 + 40 * 24 * kHour, 0)).has_value());
}

} // namespace
} // namespace valdex
