/*
 * Turns a day of the year into month and day by taking month lengths off it until the rest fits,
 * in the year LabelYear picks.
 */
#include "label_date.h"

#include "platform/local_time.h"

#include <array>
#include <cstdint>
#include <limits>

namespace valdex {
namespace {

constexpr int kFebruary = 1; // index into kMonthLengths
constexpr std::array<int, 12> kMonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

std::optional<LabelDate> LabelToDate(int yearDay, int hour, Today today) {
    if (hour < 0 || hour > 23)
        return std::nullopt;
    const std::int64_t year = LabelYear(yearDay, today);
    // Day 365 passes only in a leap year. The year is 64-bit because LabelYear may step below the
    // smallest int, which the cast further down could not hold.
    if (yearDay < 0 || yearDay >= YearLength(year) || year < std::numeric_limits<int>::min())
        return std::nullopt;

    int left = yearDay;
    for (int month = 0; month < static_cast<int>(kMonthLengths.size()); ++month) {
        const int length = kMonthLengths[static_cast<std::size_t>(month)] +
                           (month == kFebruary && IsLeapYear(year) ? 1 : 0);
        // Day 59 leaves 28 after January: 29 February in a leap year, otherwise 1 March.
        if (left < length)
            return LabelDate{static_cast<int>(year), month + 1, left + 1, hour};
        left -= length;
    }
    // Unreachable: the months add up to the year's length.
    return std::nullopt;
}

} // namespace valdex
