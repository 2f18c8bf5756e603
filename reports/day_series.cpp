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

std::string HourTip(const HourBar& bar) {
    std::string tip = (bar.hour < 10 ? "0" : "") + std::to_string(bar.hour) + ":00  ";
    if (!bar.archived)
        return tip + "nothing archived";
    return tip + std::to_string(bar.count) +
           (bar.filled ? " filled by the correction" : " counted");
}

} // namespace valdex
