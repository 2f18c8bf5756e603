#pragma once

#include "archive/count_archive.h"

#include <optional>
#include <string>
#include <vector>

namespace valdex {

// One calendar date of a period's chart.
struct DayBar {
    std::string date; // "YYYY-MM-DD"
    long long count = 0;
    bool archived = false; // the archive holds a total for the date
    int weekday = 0;       // 0 Monday .. 6 Sunday
    // Archived, but a unit with hours that date lacks one of its store hours: the total misses
    // what was counted then.
    bool partial = false;

    bool operator==(const DayBar&) const = default;
};

// The mean daily count of one week's archived dates within the period that are not partial.
struct WeekAverage {
    std::string weekStart; // the week's Monday, "YYYY-MM-DD"; may lie before the period
    double average = 0;

    bool operator==(const WeekAverage&) const = default;
};

// A period's bars, or why there are none.
struct PeriodSeries {
    bool ok = true;
    std::string reason;
    std::vector<DayBar> days;       // every date from the first to the last, in order
    std::vector<WeekAverage> weeks; // in order; weeks without a whole archived date are left out
};

// The longest period DailyBars accepts, in days.
inline constexpr int kMaxPeriodDays = 3660;

// One bar per date from fromDate to toDate, both included, with the archive's totals placed on
// their dates (a date without one counts 0); totals outside the period are ignored. A date is
// partial when its total has fewer store hours than the date has (StoreHoursOfDate). Refuses a
// malformed or impossible date or one before year 1, a period ending before it starts, and one
// over kMaxPeriodDays.
PeriodSeries DailyBars(const std::vector<DailyTotal>& totals, const std::string& fromDate,
                       const std::string& toDate, const StoreHours& storeHours);

// The date `days` later (negative: earlier); empty for a bad date or a result outside the years
// 0001 to 9999.
std::string ShiftDate(const std::string& date, int days);

// The date 52 weeks (364 days) earlier, on the same weekday; empty as ShiftDate.
std::string SameWeekdayLastYear(const std::string& date);

// The days from one date to another (negative when `to` is earlier); none for a bad date.
std::optional<int> DaysBetween(const std::string& from, const std::string& to);

// A period laid over the shown one for comparison: the same dates a week earlier, or the same
// weekdays a year (52 weeks) earlier.
enum class Comparison { None, LastWeek, LastYear };

// The days the compared period lies before the shown one: 0, -7 or -364.
int ComparisonShift(Comparison comparison);

} // namespace valdex
