// The CSV of each view, byte for byte.
#include "day_shapes.h"
#include "reports/report_csv.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace valdex::test {
namespace {

TEST(DayCsvTest, EveryHourWithItsKindStoreHourLabelAndStart) {
    // Every hour of this day is at offset 0, so day[8] is the hour that starts at 08:00.
    const std::vector<LocalHourStart> day = PlainDay();
    // Both units have a row for 09:00, one a marked zero and the other a plain 4. For all units
    // together the hour sums to 4 and still takes the kind "filled", so one marked row is enough
    // to decide it.
    const std::vector<ArchivedHour> rows = {
        Row('a', day[8], 10),
        Row('a', day[9], 0, {true, false, false}),
        Row('b', day[9], 4),
        Row('b', day[10], 0, {.outage = true}),
    };
    const std::string csv = DayCsv("2026-05-06", 0, DayBars(rows, day, 0, 8, 21));
    std::string expected = "date,unit,hour,count,kind,store_hour,label,start\r\n";
    // Hours without a row are written too, as 0 with the kind "none". The hour column has no
    // leading zero, unlike the label and the start, and store_hour is 1 from 8 to 20.
    for (int hour = 0; hour < 24; ++hour) {
        std::string hh(hour < 10 ? "0" : "");
        hh += std::to_string(hour);
        const char* count = hour == 8 ? "10" : hour == 9 ? "4" : "0";
        const char* kind = hour == 8    ? "counted"
                           : hour == 9  ? "filled"
                           : hour == 10 ? "outage"
                                        : "none";
        expected += "2026-05-06,all," + std::to_string(hour) + "," + count + "," + kind + "," +
                    (hour >= 8 && hour < 21 ? "1" : "0") + "," + hh + ":00,2026-05-06T" + hh +
                    ":00+00:00\r\n";
    }
    EXPECT_EQ(csv, expected);
    // For unit b alone, 08:00 falls back to "none" because only unit a has a row there, and 09:00
    // is "counted" because unit a's mark no longer applies.
    const std::string unitB = DayCsv("2026-05-06", 'b', DayBars(rows, day, 'b', 8, 21));
    EXPECT_NE(unitB.find("\r\n2026-05-06,b,8,0,none,1,08:00,2026-05-06T08:00+00:00\r\n"
                         "2026-05-06,b,9,4,counted,1,09:00,2026-05-06T09:00+00:00\r\n"),
              std::string::npos)
        << unitB;
}

TEST(DayCsvTest, TheTwoRowsOfARepeatedHourDifferInLabelAndStart) {
    const std::vector<LocalHourStart> day = BerlinAutumnDay();
    // day[2] and day[3] are both local hour 2, at +02:00 and then +01:00. Their counts 3 and 5
    // must stay on separate rows and not become 8.
    const std::string csv = DayCsv(
        "2026-10-25", 'a', DayBars({Row('a', day[2], 3), Row('a', day[3], 5)}, day, 'a', 8, 21));
    EXPECT_NE(csv.find("\r\n2026-10-25,a,1,0,none,0,01:00,2026-10-25T01:00+02:00\r\n"
                       "2026-10-25,a,2,3,counted,0,02:00 +02:00,2026-10-25T02:00+02:00\r\n"
                       "2026-10-25,a,2,5,counted,0,02:00 +01:00,2026-10-25T02:00+01:00\r\n"
                       "2026-10-25,a,3,0,none,0,03:00,2026-10-25T03:00+01:00\r\n"),
              std::string::npos)
        << csv;
    // One header line and 25 hours, each ending in a line break.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 26);
}

TEST(PeriodCsvTest, DatesWithWeekdaysAveragesAndTheComparedPeriod) {
    // Store hours 8 to 21: a whole day has 13 of them archived.
    const StoreHours store{8, 21};
    // 5 May is a Sunday and alone in its week, hence 70.00. The next week averages (10 + 21) / 2 =
    // 15.50; 8 May has 1 of 13 store hours and is left out, yet its row still shows the average of
    // its week.
    const PeriodSeries shown = DailyBars({{"2024-05-05", 70, 13},
                                          {"2024-05-06", 10, 13},
                                          {"2024-05-07", 21, 13},
                                          {"2024-05-08", 2, 1}},
                                         "2024-05-05", "2024-05-08", store);
    // Rows are paired by position, the first date shown with the first compared. Starting exactly
    // seven days earlier makes the weekdays match.
    const PeriodSeries compared =
        DailyBars({{"2024-04-29", 5, 13}}, "2024-04-28", "2024-05-01", store);
    EXPECT_EQ(PeriodCsv('a', shown, nullptr),
              "date,weekday,unit,count,archived,partial,week_average\r\n"
              "2024-05-05,Sun,a,70,1,0,70.00\r\n"
              "2024-05-06,Mon,a,10,1,0,15.50\r\n"
              "2024-05-07,Tue,a,21,1,0,15.50\r\n"
              "2024-05-08,Wed,a,2,1,1,15.50\r\n");
    // A compared date without a total leaves its count blank, not 0. Without a compared period, as
    // above, both columns are missing from the header as well.
    EXPECT_EQ(
        PeriodCsv(0, shown, &compared),
        "date,weekday,unit,count,archived,partial,week_average,compared_date,compared_count\r\n"
        "2024-05-05,Sun,all,70,1,0,70.00,2024-04-28,\r\n"
        "2024-05-06,Mon,all,10,1,0,15.50,2024-04-29,5\r\n"
        "2024-05-07,Tue,all,21,1,0,15.50,2024-04-30,\r\n"
        "2024-05-08,Wed,all,2,1,1,15.50,2024-05-01,\r\n");
}

TEST(UnitsCsvTest, ColumnNamesThenRowsWithCommasQuoted) {
    // No clock error is set, so that field comes out empty, while the counters left alone come out
    // as 0.
    UnitHealth health;
    health.unit = 'b';
    health.lastCollected = "2024-05-10 02:00:13";
    health.powerOutages = 2;
    health.deadSensorDays = 1;
    // The state lists dead-sensor days before power outages, the reverse of the column order, and
    // uses singular or plural to fit each number.
    EXPECT_EQ(UnitsCsv({UnitRowFor(health, "2024-05-10")}),
              "Unit,Last collected,Last clock error,Outages,Not saved,No answer,"
              "Dead-sensor days,State\r\n"
              "b,2024-05-10 02:00:13,,2,0,0,1,Check: 1 dead-sensor day; 2 power outages\r\n");
}

} // namespace
} // namespace valdex::test
