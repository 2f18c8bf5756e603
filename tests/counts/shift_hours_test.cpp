#include "counts/shift_hours.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

struct ShiftCase {
    const char* name;
    Today today;
    int day;
    int hour;
    int hours;
    int expectedDay;
    int expectedHour;
};

void PrintTo(const ShiftCase& row, std::ostream* out) {
    *out << row.name;
}

class ShiftEntryHoursTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftEntryHoursTest, MovesLabelAndKeepsCount) {
    const ShiftCase& row = GetParam();
    DumpEntry entry{row.day, row.hour, 42, true};
    ShiftEntryHours(row.hours, entry, row.today);
    EXPECT_EQ(entry.day, row.expectedDay);
    EXPECT_EQ(entry.hour, row.expectedHour);
    EXPECT_EQ(entry.count, 42);
    EXPECT_TRUE(entry.powerOut);
}

// 2004 is a leap year, 2005 is not. Today (day 20 of its year) places each label: a later day
// lies in the year before. A shift wraps with the length of the year the label lies in.
INSTANTIATE_TEST_SUITE_P(
    Labels, ShiftEntryHoursTest,
    ::testing::Values(ShiftCase{"BackIntoLeapYear", {2005, 20}, 0, 0, -1, 365, 23},
                      ShiftCase{"BackIntoCommonYear", {2006, 20}, 0, 0, -1, 364, 23},
                      ShiftCase{"ForwardOutOfLeapYear", {2005, 20}, 365, 23, 2, 0, 1},
                      ShiftCase{"ForwardOutOfCommonYear", {2006, 20}, 364, 23, 1, 0, 0},
                      ShiftCase{"StaysInLeapYear", {2005, 20}, 365, 20, 3, 365, 23},
                      ShiftCase{"BackAcrossTwoMidnights", {2006, 20}, 10, 5, -30, 8, 23},
                      ShiftCase{"ForwardWholeDays", {2006, 20}, 10, 5, 48, 12, 5},
                      ShiftCase{"BackExactlyOneDay", {2006, 20}, 10, 5, -24, 9, 5},
                      ShiftCase{"Nothing", {2006, 20}, 10, 5, 0, 10, 5},
                      ShiftCase{"YearBack21Days", {2006, 20}, 3, 2, -510, 346, 20},
                      ShiftCase{"YearBoundaryCentury", {2101, 20}, 0, 0, -1, 364, 23},
                      ShiftCase{"YearBoundaryFourHundred", {2001, 20}, 0, 0, -1, 365, 23},
                      ShiftCase{"LeapYearEndKeepsDay365", {2004, 365}, 365, 20, 0, 365, 20},
                      ShiftCase{"IntoLeapYearEnd", {2004, 365}, 364, 23, 1, 365, 0},
                      ShiftCase{"BackFromLeapYearEnd", {2004, 365}, 365, 0, -1, 364, 23},
                      ShiftCase{"LeapYearEndIntoNewYear", {2004, 365}, 365, 23, 1, 0, 0},
                      ShiftCase{"CommonYearEndWraps", {2005, 364}, 364, 23, 1, 0, 0},
                      ShiftCase{"BackOverTwoYears", {2006, 20}, 0, 0, -24 * 731, 0, 0},
                      ShiftCase{"LateLabelInYearBefore", {2005, 20}, 300, 0, 24 * 66, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex
