#pragma once

#include "day_series.h"
#include "period_series.h"
#include "unit_rows.h"

#include <string>
#include <vector>

namespace valdex {

// The CSV texts of what each view shows, CRLF line ends, a header line first. A unit of 0 is
// every unit summed, written "all".

// date,unit,hour,count,kind,store_hour,label,start: one line per bar of the day, in time order;
// hour is the local hour, kind KindName's ("counted", "filled", "outage" or "none"), store_hour 1
// or 0, label the bar's, and start its local start with the offset, "2026-10-25T02:00+02:00",
// which tells apart the two hours of a repeated local hour.
std::string DayCsv(const std::string& date, char unit, const DaySeries& day);

// date,weekday,unit,count,archived,partial,week_average[,compared_date,compared_count]: one line
// per date; partial is 1 for a partial date, which the week average leaves out; the week average
// is that of the date's week, empty for a week without a whole archived date.
// The compared columns are there when `compared` is given: the bars of the compared period,
// date for date.
std::string PeriodCsv(char unit, const PeriodSeries& period, const PeriodSeries* compared);

// The units table: its column names, then one line per row.
std::string UnitsCsv(const std::vector<UnitRow>& rows);

// The short English name of a weekday, 0 Monday to 6 Sunday.
const char* WeekdayName(int weekday);

} // namespace valdex
