#include "polling/unit_clock.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

TEST(MinutesSince2000, CountsLeapYearsFromTwoThousand) {
    EXPECT_EQ(MinutesSince2000(2000, 0, 0, 0), 0);
    EXPECT_EQ(MinutesSince2000(2001, 0, 0, 0), 366 * 1440);
    EXPECT_EQ(MinutesSince2000(2004, 59, 0, 0) - MinutesSince2000(2004, 0, 0, 0), 59 * 1440);
    EXPECT_EQ(MinutesSince2000(1999, 0, 0, 0), 0) << "a year before 2000 counts as 2000";
}

TEST(IsLeapYear, FollowsTheGregorianRule) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(2005));
    EXPECT_FALSE(IsLeapYear(2100));
}

struct ClockCase {
    const char* unitText;
    LocalFields pc; // year, month, day, hour, minute, second, yearDay
    long long expectedError;
};

class ClockErrorTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockErrorTest, IsUnitMinusPcInMinutes) {
    const ClockCase& c = GetParam();
    EXPECT_EQ(ClockErrorMinutes(c.unitText, c.pc), c.expectedError);
}

INSTANTIATE_TEST_SUITE_P(Examples, ClockErrorTest,
                         ::testing::Values(
                             // A unit at the end of 2004 against the PC just after new year.
                             ClockCase{"2004:365:23:58", {2005, 1, 1, 0, 3, 0, 0}, -5},
                             ClockCase{"2004:365:23:58", {2005, 1, 1, 0, 4, 0, 0}, -6},
                             ClockCase{"2006:100:12:07", {2006, 4, 11, 12, 0, 0, 100}, 7},
                             // Text that is no time reads its columns as 0, giving a large error.
                             ClockCase{"garbage text!!",
                                       {2006, 4, 11, 12, 0, 0, 100},
                                       -MinutesSince2000(2006, 100, 12, 0)},
                             // Short text: the missing columns read as 0.
                             ClockCase{"2006:100", {2006, 4, 11, 0, 0, 0, 100}, 0}));

TEST(FormatUnitTime, WritesDayOfYearFromZero) {
    EXPECT_EQ(FormatUnitTime({2004, 12, 31, 23, 59, 0, 365}), "2004:365:23:59");
    EXPECT_EQ(FormatUnitTime({2005, 1, 1, 0, 3, 0, 0}), "2005:000:00:03");
}

// Only the reply as the unit sends it is whole; anything short of it or with bytes before it
// waits for the quiet line.
TEST(IsWholeClockReply, IsTheTimeBetweenTAndItsQuestionMark) {
    EXPECT_TRUE(IsWholeClockReply("T2005:000:00:03\r\n?"));
    EXPECT_FALSE(IsWholeClockReply("T2005:000:00:03"));
    EXPECT_FALSE(IsWholeClockReply("T2005:000:00:03\r\n"));
    EXPECT_FALSE(IsWholeClockReply("#T2005:000:00:03\r\n?"));
    EXPECT_FALSE(IsWholeClockReply("x2005:000:00:03\r\n?"));
}

} // namespace
} // namespace valdex
