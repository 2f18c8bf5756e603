/*
 * Writes the day, period and units views as CSV text, built in memory and returned whole. Each
 * function appends a header and then one line per bar, date or row in the order given, so empty
 * data leaves just the header. The values come ready from the series and rows; what is worked out
 * here is the match of a date to its week's average and of a date to its compared one.
 */
#include "report_csv.h"

#include "archive/csv_lines.h"

#include <array>
#include <cstdio>

namespace valdex {
namespace {

std::string UnitText(char unit) {
    return unit == 0 ? "all" : std::string(1, unit);
}

// An average to two decimals, the way a spreadsheet reads it.
std::string AverageText(double average) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f", average);
    return text.data();
}

// The week averages by the Monday of their week.
std::string WeekAverageOf(const PeriodSeries& period, std::size_t dayIndex) {
    const int weekday = period.days[dayIndex].weekday;
    // Stepping back by the weekday gives the text that weekStart holds: a Thursday, weekday 3,
    // moves back 3 days. That Monday may lie before the period, so it is computed and not looked
    // up among the bars.
    const std::string monday = ShiftDate(period.days[dayIndex].date, -weekday);
    for (const WeekAverage& week : period.weeks) {
        if (week.weekStart == monday)
            return AverageText(week.average);
    }
    return "";
}

} // namespace

const char* WeekdayName(int weekday) {
    static constexpr std::array<const char*, 7> kNames = {"Mon", "Tue", "Wed", "Thu",
                                                          "Fri", "Sat", "Sun"};
    // A number outside 0 to 6 gives an empty name instead of reading past the array.
    return weekday >= 0 && weekday < 7 ? kNames[static_cast<std::size_t>(weekday)] : "";
}

std::string DayCsv(const std::string& date, char unit, const DaySeries& day) {
    std::string out = "date,unit,hour,count,kind,store_hour,label,start\r\n";
    for (const HourBar& bar : day.hours) {
        // Numbers, kind names and labels hold no comma or quote, so they are joined without
        // quoting.
        out += date + "," + UnitText(unit) + "," + std::to_string(bar.hour) + "," +
               std::to_string(bar.count) + "," + KindName(KindOf(bar)) + "," +
               (bar.storeHour ? "1" : "0") + "," + bar.label + "," + LocalStartText(bar) + "\r\n";
    }
    return out;
}

std::string PeriodCsv(char unit, const PeriodSeries& period, const PeriodSeries* compared) {
    std::string out = "date,weekday,unit,count,archived,partial,week_average";
    // The two extra columns hang on the same pointer here and in the loop, which keeps header and
    // lines equally wide.
    out += compared ? ",compared_date,compared_count\r\n" : "\r\n";
    for (std::size_t i = 0; i < period.days.size(); ++i) {
        const DayBar& bar = period.days[i];
        out += bar.date + "," + WeekdayName(bar.weekday) + "," + UnitText(unit) + "," +
               std::to_string(bar.count) + "," + (bar.archived ? "1" : "0") + "," +
               (bar.partial ? "1" : "0") + "," + WeekAverageOf(period, i);
        if (compared) {
            // Dates are paired by position, not by their text: day i stands beside compared day i.
            // Past the end of a shorter period both fields stay empty, but their commas are still
            // written.
            const bool has = i < compared->days.size();
            out += "," + (has ? compared->days[i].date : std::string()) + "," +
                   (has && compared->days[i].archived ? std::to_string(compared->days[i].count)
                                                      : std::string());
        }
        out += "\r\n";
    }
    return out;
}

std::string UnitsCsv(const std::vector<UnitRow>& rows) {
    std::string out;
    for (std::size_t column = 0; column < kUnitColumns.size(); ++column) {
        // The comma goes before each field but the first, so no line ends in one.
        out += column == 0 ? "" : ",";
        AppendCsvField(kUnitColumns[column], out);
    }
    out += "\r\n";
    for (const UnitRow& row : rows) {
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            out += column == 0 ? "" : ",";
            AppendCsvField(row.cells[column], out);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace valdex
