#include "counts/label_date.h"

#include <chrono>
#include <climits>
#include <gtest/gtest.h>

namespace valdex {
namespace {

struct DateCase {
    const char* name;
    Today today;
    int yearDay;
    int hour;
    std::optional<LabelDate> expected;
};

void PrintTo(const DateCase& row, std::ostream* out) {
    *out << row.name;
}

class LabelToDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(LabelToDateTest, PlacesLabelInItsYear) {
    const DateCase& row = GetParam();
    EXPECT_EQ(LabelToDate(row.yearDay, row.hour, row.today), row.expected);
}

// 2004, 2000 and 2024 are leap years; 2005, 2023 and 2100 are not.
INSTANTIATE_TEST_SUITE_P(
    YearTurn, LabelToDateTest,
    ::testing::Values(
        DateCase{
            "Day364OnFirstJanuaryAfterCommonYear", {2006, 0}, 364, 23, LabelDate{2005, 12, 31, 23}},
        DateCase{
            "Day364OnFirstJanuaryAfterLeapYear", {2005, 0}, 364, 23, LabelDate{2004, 12, 30, 23}},
        DateCase{
            "Day365OnFirstJanuaryAfterLeapYear", {2005, 0}, 365, 23, LabelDate{2004, 12, 31, 23}},
        DateCase{
            "Day365OnSecondJanuaryAfterLeapYear", {2005, 1}, 365, 0, LabelDate{2004, 12, 31, 0}},
        DateCase{
            "Day364OnSecondJanuaryAfterCommonYear", {2006, 1}, 364, 0, LabelDate{2005, 12, 31, 0}},
        DateCase{"FirstJanuaryOnSecondJanuary", {2006, 1}, 0, 23, LabelDate{2006, 1, 1, 23}},
        DateCase{"Day365AfterCentury", {2101, 0}, 365, 0, std::nullopt},
        DateCase{"Day365AfterFourHundredYears", {2001, 0}, 365, 0, LabelDate{2000, 12, 31, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    WithinYear, LabelToDateTest,
    ::testing::Values(
        DateCase{"TwentyNinthFebruary", {2024, 100}, 59, 12, LabelDate{2024, 2, 29, 12}},
        DateCase{"FirstMarchInLeapYear", {2024, 100}, 60, 0, LabelDate{2024, 3, 1, 0}},
        DateCase{"FirstMarchInCommonYear", {2023, 100}, 59, 0, LabelDate{2023, 3, 1, 0}},
        DateCase{"NoTwentyNinthFebruaryInCentury", {2100, 100}, 59, 0, LabelDate{2100, 3, 1, 0}},
        DateCase{"TwentyNinthFebruaryOfYearBefore", {2025, 20}, 59, 5, LabelDate{2024, 2, 29, 5}},
        DateCase{"Day365OnLeapYearEnd", {2024, 365}, 365, 23, LabelDate{2024, 12, 31, 23}},
        DateCase{"TodayItself", {2006, 180}, 180, 0, LabelDate{2006, 6, 30, 0}},
        DateCase{"DayAfterTodayInYearBefore", {2006, 180}, 181, 23, LabelDate{2005, 7, 1, 23}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NoDate, LabelToDateTest,
    ::testing::Values(DateCase{"Day365OfCommonYearBefore", {2006, 0}, 365, 0, std::nullopt},
                      DateCase{"Day365OfCommonYear", {2023, 364}, 365, 12, std::nullopt},
                      DateCase{"NegativeDay", {2006, 180}, -1, 0, std::nullopt},
                      DateCase{"Day366", {2005, 20}, 366, 0, std::nullopt},
                      DateCase{"LowestDay", {2006, 180}, INT_MIN, 0, std::nullopt},
                      DateCase{"HighestDay", {2006, 180}, INT_MAX, 0, std::nullopt},
                      DateCase{"NegativeHour", {2006, 180}, 10, -1, std::nullopt},
                      DateCase{"Hour24", {2006, 180}, 10, 24, std::nullopt},
                      DateCase{"LowestYear", {INT_MIN, 0}, 10, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Every day of a year, checked against the standard library's calendar.
class EveryDayTest : public ::testing::TestWithParam<int> {};

TEST_P(EveryDayTest, MatchesCalendar) {
    using namespace std::chrono;
    const int year = GetParam();
    const sys_days firstJanuary{std::chrono::year{year} / January / 1};
    const int length = std::chrono::year{year}.is_leap() ? 366 : 365;
    for (int yearDay = 0; yearDay < length; ++yearDay) {
        const year_month_day date{firstJanuary + days{yearDay}};
        const LabelDate expected{year, static_cast<int>(static_cast<unsigned>(date.month())),
                                 static_cast<int>(static_cast<unsigned>(date.day())), 7};
        EXPECT_EQ(LabelToDate(yearDay, 7, Today{year, 365}), expected) << "day " << yearDay;
    }
    EXPECT_EQ(LabelToDate(length, 7, Today{year, 365}), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Years, EveryDayTest, ::testing::Values(2000, 2023, 2024, 2100));

} // namespace
} // namespace valdex
