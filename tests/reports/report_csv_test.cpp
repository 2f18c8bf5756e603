// The CSV of each view, byte for byte.
#include "reports/report_csv.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

TEST(DayCsvTest, EveryHourWithItsKindAndStoreHour) {
    const std::vector<ArchivedHour> rows = {
        {"2024-05-06", 8, 10, {}, false, 'a'},
        {"2024-05-06", 9, 0, {true, false, false}, false, 'a'},
        {"2024-05-06", 9, 4, {}, false, 'b'},
    };
    const std::string csv = DayCsv("2024-05-06", 0, DayBars(rows, 0, 8, 21));
    std::string expected = "date,unit,hour,count,kind,store_hour\r\n";
    for (int hour = 0; hour < 24; ++hour) {
        const char* count = hour == 8 ? "10" : hour == 9 ? "4" : "0";
        const char* kind = hour == 8 ? "counted" : hour == 9 ? "filled" : "none";
        expected += "2024-05-06,all," + std::to_string(hour) + "," + count + "," + kind + "," +
                    (hour >= 8 && hour < 21 ? "1" : "0") + "\r\n";
    }
    EXPECT_EQ(csv, expected);
    const std::string unitB = DayCsv("2024-05-06", 'b', DayBars(rows, 'b', 8, 21));
    EXPECT_NE(unitB.find("\r\n2024-05-06,b,8,0,none,1\r\n2024-05-06,b,9,4,counted,1\r\n"),
              std::string::npos)
        << unitB;
}

TEST(PeriodCsvTest, DatesWithWeekdaysAveragesAndTheComparedPeriod) {
    const PeriodSeries shown = DailyBars(
        {{"2024-05-05", 70}, {"2024-05-06", 10}, {"2024-05-07", 21}}, "2024-05-05", "2024-05-08");
    const PeriodSeries compared = DailyBars({{"2024-04-29", 5}}, "2024-04-28", "2024-05-01");
    EXPECT_EQ(PeriodCsv('a', shown, nullptr), "date,weekday,unit,count,archived,week_average\r\n"
                                              "2024-05-05,Sun,a,70,1,70.00\r\n"
                                              "2024-05-06,Mon,a,10,1,15.50\r\n"
                                              "2024-05-07,Tue,a,21,1,15.50\r\n"
                                              "2024-05-08,Wed,a,0,0,15.50\r\n");
    EXPECT_EQ(PeriodCsv(0, shown, &compared),
              "date,weekday,unit,count,archived,week_average,compared_date,compared_count\r\n"
              "2024-05-05,Sun,all,70,1,70.00,2024-04-28,\r\n"
              "2024-05-06,Mon,all,10,1,15.50,2024-04-29,5\r\n"
              "2024-05-07,Tue,all,21,1,15.50,2024-04-30,\r\n"
              "2024-05-08,Wed,all,0,0,15.50,2024-05-01,\r\n");
}

TEST(UnitsCsvTest, ColumnNamesThenRowsWithCommasQuoted) {
    UnitHealth health;
    health.unit = 'b';
    health.lastCollected = "2024-05-10 02:00:13";
    health.powerOutages = 2;
    health.deadSensorDays = 1;
    EXPECT_EQ(UnitsCsv({UnitRowFor(health, "2024-05-10")}),
              "Unit,Last collected,Last clock error,Outages,Not saved,No answer,"
              "Dead-sensor days,State\r\n"
              "b,2024-05-10 02:00:13,,2,0,0,1,Check: 1 dead-sensor day; 2 power outages\r\n");
}

} // namespace
} // namespace valdex
