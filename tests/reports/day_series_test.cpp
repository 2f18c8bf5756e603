// A day's hour bars: one unit or all summed, the correction's marks, store hours, bad hours.
#include "reports/day_series.h"

#include <climits>
#include <gtest/gtest.h>

namespace valdex {
namespace {

constexpr HourMarks kPlain{};
constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};

// Two units' rows on one date: hour 8 both plain, hour 9 only b merged, hour 10 a zero-filled and
// b plain, hour 11 only a gap-filled, hour 23 only b; nothing for the other hours.
std::vector<ArchivedHour> TwoUnitsDay() {
    return {
        {"2024-05-06", 8, 10, kPlain, true, 'a'},
        {"2024-05-06", 10, 0, kZeroFilled, false, 'a'},
        {"2024-05-06", 11, 0, kGapFilled, true, 'a'},
        {"2024-05-06", 8, 5, kPlain, true, 'b'},
        {"2024-05-06", 9, 7, kMerged, false, 'b'},
        {"2024-05-06", 10, 4, kPlain, true, 'b'},
        {"2024-05-06", 23, 2, kPlain, true, 'b'},
    };
}

TEST(DayBarsTest, SumsEveryUnitOrTakesOnlyTheChosenOne) {
    struct Case {
        char unit;
        int hour;
        long long count;
        bool filled;
        bool archived;
    };
    const Case cases[] = {
        {0, 8, 15, false, true},    {0, 9, 7, true, true},     {0, 10, 4, true, true},
        {0, 11, 0, true, true},     {0, 23, 2, false, true},   {0, 0, 0, false, false},
        {0, 12, 0, false, false},   {'a', 8, 10, false, true}, {'a', 9, 0, false, false},
        {'a', 10, 0, true, true},   {'a', 11, 0, true, true},  {'a', 23, 0, false, false},
        {'b', 8, 5, false, true},   {'b', 9, 7, true, true},   {'b', 10, 4, false, true},
        {'b', 11, 0, false, false}, {'b', 23, 2, false, true}, {'c', 8, 0, false, false},
    };
    const std::vector<ArchivedHour> rows = TwoUnitsDay();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "unit " << (c.unit == 0 ? '*' : c.unit) << " hour " << c.hour);
        const DaySeries series = DayBars(rows, c.unit, 8, 21);
        const HourBar& bar = series.hours.at(c.hour);
        EXPECT_EQ(bar.hour, c.hour);
        EXPECT_EQ(bar.count, c.count);
        EXPECT_EQ(bar.filled, c.filled);
        EXPECT_EQ(bar.archived, c.archived);
    }
}

TEST(DayBarsTest, SumsBeyondTheRangeOfOneUnitsCount) {
    std::vector<ArchivedHour> rows;
    for (char unit = 'a'; unit <= 'p'; ++unit)
        rows.push_back({"2024-05-06", 12, INT_MAX, kPlain, false, unit});
    EXPECT_EQ(DayBars(rows, 0, 8, 21).hours[12].count, 16LL * INT_MAX);
}

TEST(DayBarsTest, MarksStoreHoursFromStartIncludedToEndExcluded) {
    struct Case {
        int start;
        int end;
        int firstStoreHour; // -1: none
        int lastStoreHour;
    };
    const Case cases[] = {
        {8, 21, 8, 20}, {0, 24, 0, 23},  {0, 1, 0, 0},    {23, 24, 23, 23},
        {9, 9, -1, -1}, {21, 8, -1, -1}, {-5, 30, 0, 23}, {24, 30, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        const DaySeries series = DayBars({}, 0, c.start, c.end);
        for (const HourBar& bar : series.hours)
            EXPECT_EQ(bar.storeHour, c.firstStoreHour <= bar.hour && bar.hour <= c.lastStoreHour)
                << "hour " << bar.hour;
    }
}

TEST(DayBarsTest, IgnoresRowsWhoseHourIsNotOfTheDay) {
    const std::vector<ArchivedHour> rows = {
        {"2024-05-06", -1, 100, kMerged, false, 'a'},
        {"2024-05-06", 24, 100, kMerged, false, 'a'},
        {"2024-05-06", INT_MIN, 100, kGapFilled, false, 'b'},
        {"2024-05-06", INT_MAX, 100, kZeroFilled, false, 'b'},
        {"2024-05-06", 0, 1, kPlain, false, 'a'},
        {"2024-05-06", 23, 2, kPlain, false, 'b'},
    };
    const DaySeries series = DayBars(rows, 0, 8, 21);
    for (int hour = 0; hour < 24; ++hour) {
        SCOPED_TRACE(hour);
        const HourBar& bar = series.hours.at(hour);
        EXPECT_EQ(bar.hour, hour);
        EXPECT_EQ(bar.count, hour == 0 ? 1 : hour == 23 ? 2 : 0);
        EXPECT_EQ(bar.archived, hour == 0 || hour == 23);
        EXPECT_FALSE(bar.filled);
    }
}

} // namespace
} // namespace valdex
