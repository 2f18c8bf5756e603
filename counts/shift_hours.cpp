/*
 * Moves hour labels that carry no year: the hour is normalised first, then the whole days carried
 * out of it walk the day across year ends.
 */
#include "shift_hours.h"

#include "platform/local_time.h"

#include <cstdint>

namespace valdex {
namespace {

constexpr std::int64_t kHoursPerDay = 24;

// Division rounding toward minus infinity, so negative hours borrow whole days.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // For -1 hour, plain division gives 0; rounding down gives -1 day, which leaves hour 23.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

std::int64_t LabelYear(int day, Today today) {
    return day > today.yearDay ? static_cast<std::int64_t>(today.year) - 1 : today.year;
}

void ShiftEntryHours(int hours, DumpEntry& entry, Today today) {
    const std::int64_t total = static_cast<std::int64_t>(entry.hour) + hours;
    const std::int64_t days = FloorDiv(total, kHoursPerDay);
    entry.hour = static_cast<int>(total - days * kHoursPerDay);

    std::int64_t year = LabelYear(entry.day, today);
    std::int64_t day = entry.day + days;
    // Going back adds the length of the year entered, going forward subtracts that of the year
    // left, hence --year here and year++ below.
    while (day < 0)
        day += YearLength(--year);
    while (day >= YearLength(year))
        day -= YearLength(year++);
    entry.day = static_cast<int>(day);
}

} // namespace valdex
