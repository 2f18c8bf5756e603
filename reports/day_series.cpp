/*
 * Turns one date's archived rows into chart bars and gives the texts that describe a bar.
 * DayBars() first merges rows by start instant, then adds an empty bar for each local hour that no
 * archived bar overlaps, and marks store hours and labels last, when the set of bars is complete.
 * KindOf() reduces a bar's flags to one kind, and KindName() gives its word.
 */
#include "day_series.h"

#include "archive/csv_lines.h"
#include "platform/civil_time.h"

#include <array>
#include <cstdio>
#include <map>

namespace valdex {
namespace {

constexpr CalTime kHourSeconds = 3600;

HourBar BarAt(CalTime start, int hour, int utcOffsetMinutes) {
    HourBar bar;
    bar.hour = hour;
    bar.start = start;
    bar.utcOffsetMinutes = utcOffsetMinutes;
    return bar;
}

// The bar's local start counted in seconds from 1970-01-01 00:00, as if it were UTC.
CalTime LocalSeconds(const HourBar& bar) {
    return bar.start + static_cast<CalTime>(bar.utcOffsetMinutes) * 60;
}

// "+02:00", "-03:30".
std::string OffsetText(int minutes) {
    // Widened before the sign changes, so that negating the smallest int cannot overflow. For -210
    // the magnitude is 210, giving 3 and 30: "-03:30".
    const long long magnitude = minutes < 0 ? -static_cast<long long>(minutes) : minutes;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%c%02lld:%02lld", minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text.data();
}

std::string WallClockText(int hour, int minute) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02d:%02d", hour, minute);
    return text.data();
}

// Whether one of the bars, each an hour from its start, overlaps the hour from `start`.
bool OverlapsABar(const std::map<CalTime, HourBar>& bars, CalTime start) {
    // Two hours overlap when their starts differ by less than 3600 seconds. For start 7200 the
    // search begins at 3601, so a bar from 3600, which ends just as this hour begins, does not
    // count, and neither does one from 10800.
    const auto next = bars.lower_bound(start - kHourSeconds + 1);
    return next != bars.end() && next->first < start + kHourSeconds;
}

// Labels every bar with its local start, adding the offset where that start repeats.
void Label(std::vector<HourBar>& bars) {
    // The uses are counted in a pass of their own, because the first of two equal labels needs its
    // offset as well, and the repeat is known only after the second.
    std::map<std::string, int> uses;
    for (HourBar& bar : bars) {
        bar.label = WallClockText(bar.hour, ToNaiveFields(LocalSeconds(bar)).minute);
        ++uses[bar.label];
    }
    for (HourBar& bar : bars) {
        if (uses[bar.label] > 1) {
            bar.label += ' ';
            bar.label += OffsetText(bar.utcOffsetMinutes);
        }
    }
}

} // namespace

DaySeries DayBars(const std::vector<ArchivedHour>& dayHours,
                  const std::vector<LocalHourStart>& dateHours, char unit, int storeHourStart,
                  int storeHourEnd) {
    // Keyed by instant, not by local hour, so a repeated hour keeps two bars and iteration runs in
    // time order.
    std::map<CalTime, HourBar> byStart;
    for (const ArchivedHour& row : dayHours) {
        if (unit != 0 && row.unit != unit)
            continue;
        if (row.hour < 0 || row.hour > 23)
            continue;
        // try_emplace leaves an existing bar alone: the first row of an instant sets hour and
        // offset, later ones only add their count and marks.
        HourBar& bar =
            byStart.try_emplace(row.start, BarAt(row.start, row.hour, row.utcOffsetMinutes))
                .first->second;
        bar.archived = true;
        bar.count += row.count;
        bar.filled = bar.filled || row.marks.zeroFilled || row.marks.merged || row.marks.gapFilled;
        bar.outage = bar.outage || row.marks.outage;
    }
    // Kept apart until the loop ends, so that the overlap test sees archived bars only. A bar from
    // second 1800 runs to 5400 and overlaps the hours from 0 and from 3600, so neither gets an
    // empty bar.
    std::vector<HourBar> empty;
    for (const LocalHourStart& hour : dateHours) {
        if (!OverlapsABar(byStart, hour.start))
            empty.push_back(BarAt(hour.start, hour.hour, hour.utcOffsetMinutes));
    }
    for (HourBar& bar : empty)
        byStart.emplace(bar.start, std::move(bar));

    DaySeries series;
    series.hours.reserve(byStart.size());
    for (auto& [start, bar] : byStart) {
        // The end is exclusive: with store hours 8 to 20, hour 19 is inside and hour 20 is not.
        bar.storeHour = storeHourStart <= bar.hour && bar.hour < storeHourEnd;
        series.hours.push_back(std::move(bar));
    }
    Label(series.hours);
    return series;
}

std::string HourTip(const HourBar& bar) {
    std::string tip = bar.label + "  ";
    if (!bar.archived)
        return tip + "nothing archived";
    if (bar.outage)
        tip += "power outage, ";
    tip += std::to_string(bar.count);
    tip += bar.filled ? " filled by the correction" : " counted";
    return tip;
}

HourKind KindOf(const HourBar& bar) {
    if (!bar.archived)
        return HourKind::None;
    // Tested before filled, so a bar with both flags is an outage.
    if (bar.outage)
        return HourKind::Outage;
    return bar.filled ? HourKind::Filled : HourKind::Counted;
}

const char* KindName(HourKind kind) {
    switch (kind) {
    case HourKind::None:
        return "none";
    case HourKind::Counted:
        return "counted";
    case HourKind::Filled:
        return "filled";
    case HourKind::Outage:
        return "outage";
    }
    return "";
}

std::string LocalStartText(const HourBar& bar) {
    std::string start;
    AppendLocalStart(bar.start, bar.utcOffsetMinutes, start);
    return start;
}

} // namespace valdex
