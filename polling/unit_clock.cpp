/*
 * Puts a unit's time text and the PC's local fields on one scale of minutes, so that plain
 * subtraction gives the clock error, and writes and recognises the texts exchanged with a unit.
 */
#include "unit_clock.h"

#include "config/atoi.h"

#include <cstdio>

namespace valdex {
namespace {

int Column(std::string_view text, std::size_t first, std::size_t length) {
    // A column past the end counts as 0; substr would throw if first lay beyond the text.
    if (first >= text.size())
        return 0;
    return AtoI(text.substr(first, length));
}

} // namespace

long long DaysBeforeYear(int year) {
    long long days = 0;
    for (int y = 2000; y < year; ++y)
        days += YearLength(y);
    return days;
}

long long MinutesSince2000(int year, int yearDay, int hour, int minute) {
    // Day 1 of 2000 at 02:03 gives 2 * 60 + 3 + 1440 = 1563.
    return hour * 60LL + minute + yearDay * 1440LL + DaysBeforeYear(year) * 1440LL;
}

long long UnitTimeMinutes(std::string_view unitTimeText) {
    // The separators at 4, 8 and 11 are skipped unchecked.
    return MinutesSince2000(Column(unitTimeText, 0, 4), Column(unitTimeText, 5, 3),
                            Column(unitTimeText, 9, 2), Column(unitTimeText, 12, 2));
}

long long ClockErrorMinutes(std::string_view unitTimeText, const LocalFields& pcTime) {
    return UnitTimeMinutes(unitTimeText) -
           MinutesSince2000(pcTime.year, pcTime.yearDay, pcTime.hour, pcTime.minute);
}

std::string FormatUnitTime(const LocalFields& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%03d:%02d:%02d", time.year, time.yearDay, time.hour,
                  time.minute);
    return text;
}

bool IsWholeClockReply(std::string_view text) {
    // The length must be exactly 18; the time's own characters are not checked.
    constexpr std::size_t kReplyLength = 1 + 14 + 3;
    return text.size() == kReplyLength && text.front() == 'T' && text.ends_with("\r\n?");
}

} // namespace valdex
