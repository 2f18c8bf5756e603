// A period's day bars: calendar walks, weekdays, totals on their dates, week averages, refusals,
// and the dates of comparison overlays.
#include "reports/period_series.h"
#include "tests/support/time_zone_scope.h"

#include <climits>
#include <gtest/gtest.h>

namespace valdex {
namespace {

// The store opens 08:00 to 21:00: a whole day archives 13 store hours.
constexpr StoreHours kStore{8, 21};
// This is 21 - 8, because the last store hour starts at 20:00. It has to change along with kStore:
// a total given fewer hours than the date has store hours makes its day partial and drops it from
// the week average.
constexpr int kWhole = 13;

std::vector<std::string> Dates(const PeriodSeries& series) {
    std::vector<std::string> dates;
    for (const DayBar& bar : series.days)
        dates.push_back(bar.date);
    return dates;
}

// Keeps the order of the bars, so entry i here and entry i of Dates describe the same day.
std::vector<int> Weekdays(const PeriodSeries& series) {
    std::vector<int> weekdays;
    for (const DayBar& bar : series.days)
        weekdays.push_back(bar.weekday);
    return weekdays;
}

TEST(DailyBarsTest, WalksEveryCalendarDateWithItsWeekday) {
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> dates;
        std::vector<int> weekdays; // 0 Monday
    };
    // The rows cross the ends of months and years. 2024 and 2000 have a 29 February, while 2023
    // and 1900 do not: 1900 divides by 100 but not by 400. The last two rows touch the first and
    // last dates accepted, 0001-01-01 and 9999-12-31.
    const Case cases[] = {
        {"2024-01-30",
         "2024-02-02",
         {"2024-01-30", "2024-01-31", "2024-02-01", "2024-02-02"},
         {1, 2, 3, 4}},
        {"2024-02-27",
         "2024-03-01",
         {"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"},
         {1, 2, 3, 4}},
        {"2023-02-27", "2023-03-01", {"2023-02-27", "2023-02-28", "2023-03-01"}, {0, 1, 2}},
        {"1900-02-28", "1900-03-01", {"1900-02-28", "1900-03-01"}, {2, 3}},
        {"2000-02-28", "2000-03-01", {"2000-02-28", "2000-02-29", "2000-03-01"}, {0, 1, 2}},
        {"2023-12-30",
         "2024-01-02",
         {"2023-12-30", "2023-12-31", "2024-01-01", "2024-01-02"},
         {5, 6, 0, 1}},
        {"2024-04-30", "2024-04-30", {"2024-04-30"}, {1}},
        {"2024-06-03",
         "2024-06-09",
         {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-07", "2024-06-08",
          "2024-06-09"},
         {0, 1, 2, 3, 4, 5, 6}},
        {"0001-01-01", "0001-01-02", {"0001-01-01", "0001-01-02"}, {0, 1}},
        {"9999-12-30", "9999-12-31", {"9999-12-30", "9999-12-31"}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        // With no totals at all the period still yields one bar per date, both ends included, so
        // the walk comes from the calendar and not from the data.
        const PeriodSeries series = DailyBars({}, c.from, c.to, kStore);
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT
        // checks below let the loop go on.
        ASSERT_TRUE(series.ok) << series.reason;
        EXPECT_EQ(Dates(series), c.dates);
        EXPECT_EQ(Weekdays(series), c.weekdays);
    }
}

TEST(DailyBarsTest, PlacesTotalsOnTheirDatesAndIgnoresTheRest) {
    const std::vector<DailyTotal> totals = {
        {"2024-02-28", 999, kWhole},        // before the period
        {"2024-02-29", 120, kWhole},        //
        {"2024-03-01", 0, kWhole},          // archived, though it counted nobody
        {"2024-03-03", 5000000000, kWhole}, // beyond an int
        {"2024-03-04", 999, kWhole},        // after the period
        {"2024-3-02", 999, kWhole},         // not a date
    };
    const PeriodSeries series = DailyBars(totals, "2024-02-29", "2024-03-03", kStore);
    ASSERT_TRUE(series.ok) << series.reason;
    // 1 March and 2 March both count 0 and differ only in the archived flag: a total of zero is an
    // archived day, a date without a total is not. The 999 totals must show up nowhere, neither on
    // a bar of their own nor added to a neighbour.
    const std::vector<DayBar> expected = {
        {"2024-02-29", 120, true, 3},
        {"2024-03-01", 0, true, 4},
        {"2024-03-02", 0, false, 5},
        {"2024-03-03", 5000000000, true, 6},
    };
    EXPECT_EQ(series.days, expected);
}

TEST(DailyBarsTest, AveragesEachWeekOverItsArchivedDatesInThePeriod) {
    // From Wednesday 3 January to Monday 22 January 2024.
    const std::vector<DailyTotal> totals = {
        {"2024-01-02", 9000, kWhole}, // the first week's Tuesday, before the period
        {"2024-01-03", 100, kWhole},
        {"2024-01-05", 200, kWhole},
        // Nothing archived in the week of 8 January.
        {"2024-01-15", 10, kWhole},
        {"2024-01-16", 20, kWhole},
        {"2024-01-17", 30, kWhole},
        {"2024-01-18", 40, kWhole},
        {"2024-01-19", 50, kWhole},
        {"2024-01-20", 60, kWhole},
        {"2024-01-21", 70, kWhole},
        {"2024-01-22", 0, kWhole}, // an archived day that counted nobody still counts as a day
    };
    const PeriodSeries series = DailyBars(totals, "2024-01-03", "2024-01-22", kStore);
    ASSERT_TRUE(series.ok) << series.reason;
    // The first week is (100 + 200) / 2 = 150: dates without a total do not enlarge the divisor,
    // and the 9000 of 2 January stays out although it belongs to the same week. The second is 280
    // / 7 = 40 and the last 0 / 1 = 0. A week with nothing archived gets no entry, so entries are
    // not always seven days apart. Each is keyed by its Monday, even when that lies before the
    // period, as 1 January does here.
    const std::vector<WeekAverage> expected = {
        {"2024-01-01", 150.0},
        {"2024-01-15", 40.0},
        {"2024-01-22", 0.0},
    };
    EXPECT_EQ(series.weeks, expected);
}

TEST(DailyBarsTest, WeekAverageKeepsFractions) {
    // (1 + 2) / 2 must give 1.5; a division in whole numbers would give 1. The two dates are a
    // Saturday and a Sunday, so the week's key lies five days before the period starts.
    const PeriodSeries series = DailyBars({{"2024-01-06", 1, kWhole}, {"2024-01-07", 2, kWhole}},
                                          "2024-01-06", "2024-01-07", kStore);
    ASSERT_TRUE(series.ok) << series.reason;
    ASSERT_EQ(series.weeks.size(), 1U);
    EXPECT_EQ(series.weeks[0].weekStart, "2024-01-01");
    EXPECT_DOUBLE_EQ(series.weeks[0].average, 1.5);
}

// A week of six whole days of 100 and a Sunday with one store hour archived averaged 86.71, as if
// nobody had come in the Sunday's other hours. Now the Sunday is partial and left out; so is a
// date whose unit archived only hours before opening, as a night's collection leaves today.
TEST(DailyBarsTest, PartialDaysAreMarkedAndLeftOutOfTheWeekAverage) {
    std::vector<DailyTotal> totals;
    for (const char* date :
         {"2024-01-08", "2024-01-09", "2024-01-10", "2024-01-11", "2024-01-12", "2024-01-13"})
        totals.push_back({date, 100, kWhole});
    totals.push_back({"2024-01-14", 7, 1});
    // The last field is the number of store hours archived, not of all hours. With 0 of them the
    // day can still have a count, here 3 people.
    totals.push_back({"2024-01-15", 3, 0});
    const PeriodSeries series = DailyBars(totals, "2024-01-08", "2024-01-15", kStore);
    ASSERT_TRUE(series.ok) << series.reason;
    // Index i is i days after 8 January, so 5 is Saturday the 13th, the last whole day.
    EXPECT_FALSE(series.days[5].partial);
    // A partial day keeps its count and stays marked as archived; being partial only takes it out
    // of the average, which is 600 / 6 = 100.
    EXPECT_EQ(series.days[6], (DayBar{"2024-01-14", 7, true, 6, true}));
    EXPECT_EQ(series.days[7], (DayBar{"2024-01-15", 3, true, 0, true}));
    // The week of 15 January has no whole day and no average.
    EXPECT_EQ(series.weeks, (std::vector<WeekAverage>{{"2024-01-08", 100.0}}));
}

// A day of a clock change has the store hours it has: 02:00 is skipped in Berlin on 31 March
// 2024, and 02:00 twice on 27 October counts as one store hour.
TEST(DailyBarsTest, AClockChangeDayIsWholeWithTheStoreHoursItHas) {
    // The zone has to be in force before DailyBars runs, since the number of store hours a date
    // has depends on the local zone rules.
    const test::TimeZoneScope zone("Europe/Berlin");
    // Open around the clock, so that the changed hour falls within the store hours. With 8 to 21 a
    // change at 02:00 would alter nothing.
    const StoreHours allDay{0, 24};
    const PeriodSeries series =
        DailyBars({{"2024-03-30", 240, 23}, {"2024-03-31", 230, 23}, {"2024-10-27", 250, 24}},
                  "2024-03-30", "2024-10-27", allDay);
    ASSERT_TRUE(series.ok) << series.reason;
    // The same 23 archived hours give opposite results: 30 March has 24 store hours and is
    // partial, 31 March has 23 and is whole. 27 October lasts 25 hours but is whole with 24.
    EXPECT_TRUE(series.days.front().partial);
    EXPECT_FALSE(series.days[1].partial);
    EXPECT_FALSE(series.days.back().partial);
}

TEST(DailyBarsTest, RefusesBadDatesAndNamesThem) {
    struct Case {
        const char* from;
        const char* to;
        const char* named; // the text the reason quotes
    };
    // The bad date is the start in most rows and the end in two, and the reason must quote
    // whichever it is. The expected text includes the quotation marks: a bare empty string would
    // be found in any reason, and a trailing space would be hard to see.
    const Case cases[] = {
        {"", "2024-01-05", "\"\""},
        {"2024-1-05", "2024-01-05", "\"2024-1-05\""},
        {"2024-01-05", "2024/01/06", "\"2024/01/06\""},
        {"2024-02-30", "2024-03-05", "\"2024-02-30\""},
        {"2023-02-29", "2023-03-05", "\"2023-02-29\""},
        {"1900-02-29", "1900-03-05", "\"1900-02-29\""},
        {"2024-13-01", "2024-12-05", "\"2024-13-01\""},
        {"2024-00-10", "2024-12-05", "\"2024-00-10\""},
        {"2024-01-00", "2024-01-05", "\"2024-01-00\""},
        {"2024-01-32", "2024-02-05", "\"2024-01-32\""},
        {"2024-01-05", "2024-01-05 ", "\"2024-01-05 \""},
        {"+024-01-05", "2024-01-05", "\"+024-01-05\""},
        {"2024-01-0x", "2024-01-05", "\"2024-01-0x\""},
        {"0000-12-31", "0001-01-05", "\"0000-12-31\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        // The total lies on a valid date, so empty days and weeks below show that a refusal
        // returns no partial result.
        const PeriodSeries series = DailyBars({{"2024-01-05", 1, kWhole}}, c.from, c.to, kStore);
        EXPECT_FALSE(series.ok);
        EXPECT_NE(series.reason.find(c.named), std::string::npos) << series.reason;
        EXPECT_TRUE(series.days.empty());
        EXPECT_TRUE(series.weeks.empty());
    }
}

TEST(DailyBarsTest, RefusesReversedAndOverlongPeriods) {
    struct Case {
        const char* from;
        const char* to;
        bool ok;
        std::size_t days;
    };
    // Both ends count towards the length. From 2014-01-01 to 2024-01-01 is 3652 days, so 8 January
    // 2024 is the 3660th date and still accepted, while 9 January would be the 3661st and is
    // refused.
    const Case cases[] = {
        {"2024-01-06", "2024-01-05", false, 0}, {"2025-01-01", "2024-12-31", false, 0},
        {"9999-12-31", "0001-01-01", false, 0}, {"2014-01-01", "2024-01-08", true, 3660},
        {"2014-01-01", "2024-01-09", false, 0}, {"0001-01-01", "9999-12-31", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const PeriodSeries series = DailyBars({}, c.from, c.to, kStore);
        EXPECT_EQ(series.ok, c.ok);
        // A reason is present exactly when the period is refused; an accepted one leaves it empty.
        EXPECT_EQ(series.reason.empty(), c.ok) << series.reason;
        EXPECT_EQ(series.days.size(), c.days);
    }
}

TEST(ShiftDateTest, MovesByWholeCalendarDays) {
    struct Case {
        const char* date;
        int days;
        const char* shifted; // "": refused
    };
    // 31 January plus 30 passes all 29 days of February 2024 and lands on 1 March. Results outside
    // the years 1 to 9999 are refused, and the INT_MAX and INT_MIN rows require the same instead
    // of a wrapped date. A bad date is refused even when the shift is 0.
    const Case cases[] = {
        {"2024-03-01", -1, "2024-02-29"},
        {"2023-03-01", -1, "2023-02-28"},
        {"2023-12-31", 1, "2024-01-01"},
        {"2024-01-01", -1, "2023-12-31"},
        {"2024-01-31", 30, "2024-03-01"},
        {"2024-05-06", 0, "2024-05-06"},
        {"2000-02-28", 366, "2001-02-28"},
        {"9999-12-30", 1, "9999-12-31"},
        {"9999-12-31", 1, ""},
        {"0001-01-01", -1, ""},
        {"2024-05-06", INT_MAX, ""},
        {"2024-05-06", INT_MIN, ""},
        {"2024-02-30", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.days);
        EXPECT_EQ(ShiftDate(c.date, c.days), c.shifted);
    }
}

TEST(SameWeekdayLastYearTest, GoesBack52WeeksOntoTheSameWeekday) {
    struct Case {
        const char* date;
        const char* lastYear;
    };
    // 52 weeks are 364 days, so 31 December 2024, day 366 of its year, goes back to day 2 of the
    // same year. 31 December of year 1 is day 365 and just reaches 1 January; one day earlier
    // there is no date left to reach, and the result is empty.
    const Case cases[] = {
        {"2024-03-01", "2023-03-03"}, // across no leap day
        {"2025-03-01", "2024-03-02"}, // across 29 February 2024
        {"2024-01-01", "2023-01-02"}, {"2024-12-31", "2024-01-02"}, {"0001-12-31", "0001-01-01"},
        {"0001-12-30", ""},           {"2024-02-30", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const std::string lastYear = SameWeekdayLastYear(c.date);
        EXPECT_EQ(lastYear, c.lastYear);
        // A refused date has no weekday to compare.
        if (lastYear.empty())
            continue;
        // One period spans both dates, 365 days with both ends, so its first and last bars give
        // the two weekdays independently of SameWeekdayLastYear.
        const PeriodSeries both = DailyBars({}, lastYear, c.date, kStore);
        ASSERT_TRUE(both.ok) << both.reason;
        EXPECT_EQ(both.days.front().weekday, both.days.back().weekday);
    }
}

// The result is signed and leaves out the starting day: 28 February to 1 March 2024 is 2 because
// of the 29th. A bad date on either side gives nullopt and not 0, since 0 is the valid answer for
// equal dates.
TEST(DaysBetweenTest, CountsCalendarDaysEitherWayAndRefusesBadDates) {
    EXPECT_EQ(DaysBetween("2024-02-28", "2024-03-01"), 2);
    EXPECT_EQ(DaysBetween("2024-03-01", "2024-02-28"), -2);
    EXPECT_EQ(DaysBetween("2024-05-10", "2024-05-10"), 0);
    EXPECT_EQ(DaysBetween("2024-05-1", "2024-05-10"), std::nullopt);
    EXPECT_EQ(DaysBetween("2024-05-10", "2024-13-01"), std::nullopt);
}

} // namespace
} // namespace valdex
