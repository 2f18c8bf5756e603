#include "local_day_hours.h"

#include "period_series.h"
#include "platform/local_time.h"

namespace valdex {
namespace {

constexpr CalTime kDaySeconds = 86400;
// Every UTC offset in use lies between -12:00 and +14:00; a margin over that bounds the instants
// whose local date can be the one asked for.
constexpr CalTime kOffsetMargin = CalTime{15} * 3600;
// Offsets are whole quarter hours, so every local whole hour falls on a quarter hour of UTC.
constexpr CalTime kStep = CalTime{15} * 60;

} // namespace

std::vector<LocalHourStart> LocalHoursOfDate(const std::string& date) {
    const std::optional<int> dayNumber = DaysBetween("1970-01-01", date);
    if (!dayNumber)
        return {};
    const CalTime midnight = static_cast<CalTime>(*dayNumber) * kDaySeconds;
    std::vector<LocalHourStart> hours;
    for (CalTime instant = midnight - kOffsetMargin;
         instant < midnight + kDaySeconds + kOffsetMargin; instant += kStep) {
        const LocalFields local = ToLocalFields(instant);
        const CalTime wall = instant + local.utcOffsetSeconds;
        if (local.minute != 0 || local.second != 0 || wall < midnight ||
            wall >= midnight + kDaySeconds)
            continue;
        hours.push_back({instant, local.hour, local.utcOffsetSeconds / 60});
    }
    return hours;
}

} // namespace valdex
