#include "day_series.h"

namespace valdex {

DaySeries DayBars(const std::vector<ArchivedHour>& dayHours, char unit, int storeHourStart,
                  int storeHourEnd) {
    DaySeries series;
    for (int hour = 0; hour < static_cast<int>(series.hours.size()); ++hour) {
        HourBar& bar = series.hours[static_cast<std::size_t>(hour)];
        bar.hour = hour;
        bar.storeHour = storeHourStart <= hour && hour < storeHourEnd;
    }
    for (const ArchivedHour& row : dayHours) {
        if (unit != 0 && row.unit != unit)
            continue;
        if (row.hour < 0 || row.hour >= static_cast<int>(series.hours.size()))
            continue;
        HourBar& bar = series.hours[static_cast<std::size_t>(row.hour)];
        bar.count += row.count;
        bar.archived = true;
        bar.filled = bar.filled || row.marks.zeroFilled || row.marks.merged || row.marks.gapFilled;
    }
    return series;
}

// Built by appending: GCC 12 at -O3 takes `"0" + std::to_string(...)` for an overlapping copy
// (a false -Wrestrict).
std::string HourTip(const HourBar& bar) {
    std::string tip(bar.hour < 10 ? "0" : "");
    tip += std::to_string(bar.hour);
    tip += ":00  ";
    if (!bar.archived)
        return tip + "nothing archived";
    tip += std::to_string(bar.count);
    tip += bar.filled ? " filled by the correction" : " counted";
    return tip;
}

} // namespace valdex
