// A unit's clock knows no daylight saving. Collected on the nights the clocks change, its hours
// are the real hours since its last dump, each archived at the instant it began.
#include "archive/count_archive.h"
#include "collector_fixture.h"
#include "platform/civil_time.h"
#include "tests/archive/plain_db.h"
#include "tests/counts/dump_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_zone_scope.h"

#include <vector>

namespace valdex::test {
namespace {

constexpr CalTime kHour = 3600;
constexpr CalTime kOct25 = 1792886400; // 2026-10-25 00:00 UTC, 02:00 summer time in Berlin
constexpr CalTime kMar28 = 1774656000; // 2026-03-28 00:00 UTC, the day before spring's change

struct NightRow {
    const char* name;
    ConfigOverrides lastDump;
    CalTime clockRead; // the computer's clock when the unit's clock is read
    int unitFrame;     // the unit's wall time minus UTC: the offset its clock was set in
    int firstLabelDay; // of the dump's first label, in the unit's time
    int firstLabelHour;
    int entries;
    CalTime firstStart; // the instant the first entry's hour began
    std::vector<std::pair<const char*, int>> rowsPerDate;
};

void PrintTo(const NightRow& row, std::ostream* out) {
    *out << row.name;
}

class DaylightSavingTest : public CollectorTest, public ::testing::WithParamInterface<NightRow> {
  protected:
    // The unit answers with its clock in the frame it was set in (its wall time minus UTC),
    // and takes the new time.
    void answerCallWithClockIn(char letter, int frameOffset) {
        ASSERT_NO_FATAL_FAILURE(scanTo(letter));
        answer(std::string("\r\n") + letter + ">");
        const NaiveFields wall = ToNaiveFields(clock.time + frameOffset);
        const LocalFields unitTime{static_cast<int>(wall.year),
                                   wall.month,
                                   wall.day,
                                   wall.hour,
                                   wall.minute,
                                   wall.second,
                                   wall.yearDay};
        answer(std::string("T").append(FormatUnitTime(unitTime)).append("\r\n?"));
        for (int echoed = 1; echoed < 14; ++echoed)
            answer(std::string(1, serial.written.back()));
        answer(std::string(1, serial.written.back()) + "\r\n>");
        ASSERT_EQ(collector->pollRun().state(), PollState::Dump);
    }

    const TimeZoneScope m_zone{"Europe/Berlin"};
};

TEST_P(DaylightSavingTest, EveryHourIsArchivedOnceAtItsInstant) {
    const NightRow& row = GetParam();
    clock.time = row.clockRead;
    ConfigOverrides settings{{"BOX_VER", "1"}, {"UNITS_FOUND", "a"}};
    settings.insert(settings.end(), row.lastDump.begin(), row.lastDump.end());
    ASSERT_NO_FATAL_FAILURE(startWith(settings));
    ASSERT_NO_FATAL_FAILURE(answerCallWithClockIn('a', row.unitFrame));
    std::vector<Hour> hours;
    Hour label{row.firstLabelHour, 0, false, row.firstLabelDay};
    for (int entry = 0; entry < row.entries; ++entry) {
        label.count = entry + 1;
        hours.push_back(label);
        if (++label.hour == 24) {
            label.hour = 0;
            ++label.day;
        }
    }
    answer(DumpText(hours));
    exitRun();

    EXPECT_EQ(ReadTextFile("error.txt"), "0");
    CountArchive archive;
    ASSERT_TRUE(archive.open("counts.sqlite").ok);
    std::vector<ArchivedHour> archived;
    ASSERT_TRUE(archive.readHours('a', "0000-01-01", "9999-12-31", archived).ok);
    ASSERT_EQ(archived.size(), static_cast<std::size_t>(row.entries));
    for (int entry = 0; entry < row.entries; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(archived[static_cast<std::size_t>(entry)].start, row.firstStart + entry * kHour);
        EXPECT_EQ(archived[static_cast<std::size_t>(entry)].count, entry + 1);
    }
    PlainDb db("counts.sqlite");
    for (const auto& [date, rows] : row.rowsPerDate)
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM hours WHERE date = ?", {date}).toInt(), rows)
            << date;
}

INSTANTIATE_TEST_SUITE_P(
    Nights, DaylightSavingTest,
    ::testing::Values(
        // Collected at 02:05 summer time on 25 October, then at 02:05 winter time the next
        // night: 25 hours passed and the unit, still in summer time, holds 25.
        NightRow{"AutumnWithTheExactKey",
                 {{"LAST_DUMP_TIME_A", "2026:10:25:02"},
                  {"LAST_DUMP_AT_A", "2026-10-25T02:05:00+02:00"}},
                 kOct25 + 25 * kHour + 5 * 60,
                 7200,
                 297,
                 2,
                 25,
                 kOct25,
                 {{"2026-10-25", 23}, {"2026-10-26", 2}}},
        // A valdex4.ini of an older version: the repeated hour is read as its first occurrence.
        NightRow{"AutumnWithoutIt",
                 {{"LAST_DUMP_TIME_A", "2026:10:25:02"}},
                 kOct25 + 25 * kHour + 5 * 60,
                 7200,
                 297,
                 2,
                 25,
                 kOct25,
                 {{"2026-10-25", 23}, {"2026-10-26", 2}}},
        // Collected at 02:05 winter time on 28 March, then at 03:05 summer time the next night:
        // 24 hours passed, and the unit, still in winter time, shows 02:05.
        NightRow{"Spring",
                 {{"LAST_DUMP_TIME_A", "2026:03:28:02"},
                  {"LAST_DUMP_AT_A", "2026-03-28T02:05:00+01:00"}},
                 kMar28 + 25 * kHour + 5 * 60,
                 3600,
                 86,
                 2,
                 24,
                 kMar28 + kHour,
                 {{"2026-03-28", 22}, {"2026-03-29", 2}}},
        // Run in the repeated hour's second occurrence, an hour after its first.
        NightRow{"InTheRepeatedHour",
                 {{"LAST_DUMP_TIME_A", "2026:10:25:02"},
                  {"LAST_DUMP_AT_A", "2026-10-25T02:30:00+02:00"}},
                 kOct25 + kHour + 30 * 60,
                 7200,
                 297,
                 2,
                 1,
                 kOct25,
                 {{"2026-10-25", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DaylightSavingTest, TheRepeatedHourIsArchivedTwiceWithItsOffsets) {
    clock.time = kOct25 + 25 * kHour + 5 * 60;
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"},
                                       {"LAST_DUMP_TIME_A", "2026:10:25:01"},
                                       {"LAST_DUMP_AT_A", "2026-10-25T01:05:00+02:00"}}));
    ASSERT_NO_FATAL_FAILURE(answerCallWithClockIn('a', 7200));
    std::vector<Hour> hours;
    for (int hour = 1; hour < 24; ++hour)
        hours.push_back({hour, hour, false, 297});
    for (int hour = 0; hour < 3; ++hour)
        hours.push_back({hour, 30 + hour, false, 298});
    answer(DumpText(hours));
    exitRun();

    PlainDb db("counts.sqlite");
    EXPECT_EQ(
        db.scalar("SELECT group_concat(utc_offset || ':' || count, ' ') FROM "
                  "(SELECT * FROM hours WHERE date = '2026-10-25' AND hour = 2 ORDER BY start)")
            .toString(),
        "120:2 60:3");
    EXPECT_EQ(ReadTextFile("error.txt"), "0");
}

} // namespace
} // namespace valdex::test
