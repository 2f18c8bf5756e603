#include "local_day_hours.h"

#include "period_series.h"
#include "platform/local_time.h"

#include <set>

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

int StoreHoursOfDate(const std::string& date, int start, int end) {
    const std::optional<int> dayNumber = DaysBetween("1970-01-01", date);
    if (!dayNumber)
        return 0;
    // Where the offset is the same on both sides of the date, it has every hour once; only a
    // day of a clock change needs its hours counted.
    const CalTime midnight = static_cast<CalTime>(*dayNumber) * kDaySeconds;
    if (ToLocalFields(midnight - kOffsetMargin).utcOffsetSeconds ==
        ToLocalFields(midnight + kDaySeconds + kOffsetMargin).utcOffsetSeconds)
        return end - start;
    std::set<int> hours;
    for (const LocalHourStart& hour : LocalHoursOfDate(date)) {
        if (start <= hour.hour && hour.hour < end)
            hours.insert(hour.hour);
    }
    return static_cast<int>(hours.size());
}

} // namespace valdex
