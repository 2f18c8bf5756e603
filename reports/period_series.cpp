/*
 * Does calendar arithmetic on "YYYY-MM-DD" texts and lays daily totals out as a period's bars.
 * ParseDate() and FormatDate() are the way in and out, and between them dates are day counts, so
 * shifts and differences are plain additions. DailyBars() checks the period, makes a bar for each
 * date, places the totals by their distance from the first date and only then averages the weeks.
 * Bad input comes back as a refusal with a reason, an empty string or no value, not as an
 * exception.
 */
#include "period_series.h"

#include "local_day_hours.h"

#include <chrono>
#include <optional>

namespace valdex {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// The dates "YYYY-MM-DD" can spell, from year 1, whose first day is a Monday: every week start
// of an accepted date is one too.
constexpr sys_days kFirstDate{
    year_month_day{std::chrono::year{1}, std::chrono::January, std::chrono::day{1}}};
constexpr sys_days kLastDate{
    year_month_day{std::chrono::year{9999}, std::chrono::December, std::chrono::day{31}}};

// The value of `count` decimal digits at text[at], or -1 when one is not a digit.
int Digits(const std::string& text, std::size_t at, std::size_t count) {
    // The caller must make sure that the text reaches at + count; ParseDate() checks the length
    // first.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The date "YYYY-MM-DD" names, if it is one of the calendar from year 1 on.
std::optional<sys_days> ParseDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // ok() turns away dates such as 2026-02-30 and must come before the conversion to sys_days.
    // Year 0 passes ok() and is stopped by the second test.
    if (!date.ok() || sys_days{date} < kFirstDate)
        return std::nullopt;
    return sys_days{date};
}

void AppendDigits(int value, int width, std::string& out) {
    // Starts as all zeros and is filled from the right, so 7 at width 2 becomes "07". Digits
    // beyond the width are dropped, which the range of FormatDate() rules out.
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    out += digits;
}

// "YYYY-MM-DD" of a date between kFirstDate and kLastDate.
std::string FormatDate(sys_days date) {
    const year_month_day ymd{date};
    std::string text;
    AppendDigits(static_cast<int>(ymd.year()), 4, text);
    text += '-';
    AppendDigits(static_cast<int>(static_cast<unsigned>(ymd.month())), 2, text);
    text += '-';
    AppendDigits(static_cast<int>(static_cast<unsigned>(ymd.day())), 2, text);
    return text;
}

// 0 for Monday to 6 for Sunday.
int Weekday(sys_days date) {
    return static_cast<int>(std::chrono::weekday{date}.iso_encoding()) - 1;
}

PeriodSeries Refusal(std::string reason) {
    PeriodSeries series;
    series.ok = false;
    series.reason = std::move(reason);
    return series;
}

// The averages of the whole archived dates of each week the bars touch, leaving out weeks without
// one: a partial date would pull the average down as if nobody had come in its missing hours.
// bars[i] is the date first + i days.
std::vector<WeekAverage> WeekAverages(const std::vector<DayBar>& bars, sys_days first) {
    struct WeekSum {
        sys_days start;
        long long sum = 0;
        int archived = 0;
    };
    std::vector<WeekAverage> weeks;
    // The week being summed; empty only before the first bar.
    std::optional<WeekSum> week;
    const auto closeWeek = [&] {
        if (week && week->archived > 0)
            weeks.push_back({FormatDate(week->start),
                             static_cast<double>(week->sum) / static_cast<double>(week->archived)});
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The Monday of the bar's week. If the period starts on a Wednesday, bar 0 has weekday 2
        // and its week starts two days before the period; bar 5 is the next Monday, has weekday 0
        // and opens a new week.
        const sys_days start = first + days{static_cast<long long>(i) - bars[i].weekday};
        if (!week || week->start != start) {
            closeWeek();
            week = WeekSum{start};
        }
        if (bars[i].archived && !bars[i].partial) {
            week->sum += bars[i].count;
            ++week->archived;
        }
    }
    // The loop closes a week only when the next one begins, so the last is closed here.
    closeWeek();
    return weeks;
}

} // namespace

PeriodSeries DailyBars(const std::vector<DailyTotal>& totals, const std::string& fromDate,
                       const std::string& toDate, const StoreHours& storeHours) {
    const std::optional<sys_days> from = ParseDate(fromDate);
    if (!from)
        return Refusal("not a date YYYY-MM-DD: \"" + fromDate + "\"");
    const std::optional<sys_days> to = ParseDate(toDate);
    if (!to)
        return Refusal("not a date YYYY-MM-DD: \"" + toDate + "\"");
    if (*to < *from)
        return Refusal("the period ends " + toDate + ", before it starts " + fromDate);
    // Both ends belong to the period, so equal dates give a length of 1.
    const long long length = (*to - *from).count() + 1;
    if (length > kMaxPeriodDays)
        return Refusal("the period from " + fromDate + " to " + toDate + " is longer than " +
                       std::to_string(kMaxPeriodDays) + " days");

    PeriodSeries series;
    series.days.reserve(static_cast<std::size_t>(length));
    // Puts the date from + i at index i, without gaps. The placing of totals below and
    // WeekAverages() both rely on this.
    for (sys_days date = *from; date <= *to; date += days{1})
        series.days.push_back({FormatDate(date), 0, false, Weekday(date), false});
    for (const DailyTotal& total : totals) {
        const std::optional<sys_days> date = ParseDate(total.date);
        // Also keeps the index below inside the vector.
        if (!date || *date < *from || *to < *date)
            continue;
        DayBar& bar = series.days[static_cast<std::size_t>((*date - *from).count())];
        bar.count += total.count;
        bar.archived = true;
        // With store hours 8 to 20, a usual date has 12, so a total with 11 is partial. On a date
        // whose clock change skips one of them, 11 is complete.
        bar.partial =
            total.storeHours < StoreHoursOfDate(bar.date, storeHours.start, storeHours.end);
    }
    // Needs the counts and both flags in place, so it follows the totals.
    series.weeks = WeekAverages(series.days, *from);
    return series;
}

std::string ShiftDate(const std::string& date, int days) {
    const std::optional<sys_days> start = ParseDate(date);
    if (!start)
        return {};
    // The parameter hides the duration type days, hence the full name.
    const sys_days shifted = *start + std::chrono::days{days};
    if (shifted < kFirstDate || kLastDate < shifted)
        return {};
    return FormatDate(shifted);
}

std::string SameWeekdayLastYear(const std::string& date) {
    // 364 is 52 times 7, so the weekday stays while the date moves: Wednesday 2026-03-04 gives
    // Wednesday 2025-03-05.
    return ShiftDate(date, ComparisonShift(Comparison::LastYear));
}

std::optional<int> DaysBetween(const std::string& from, const std::string& to) {
    const std::optional<sys_days> start = ParseDate(from);
    const std::optional<sys_days> end = ParseDate(to);
    if (!start || !end)
        return std::nullopt;
    // The accepted years span under four million days, which fits an int. From 1970-01-01 the
    // result is the day number that the local hour code multiplies into seconds.
    return static_cast<int>((*end - *start).count());
}

int ComparisonShift(Comparison comparison) {
    switch (comparison) {
    case Comparison::None:
        return 0;
    case Comparison::LastWeek:
        return -7;
    case Comparison::LastYear:
        return -364;
    }
    return 0;
}

} // namespace valdex
