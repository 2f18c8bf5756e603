// Saving a unit's part of a run: hours replaced not duplicated, dates across the year end, dumps
// kept byte for byte, all-or-nothing saves, and the runs' own rows.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "platform/local_time.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_hours.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;

// A scratch folder with counts.sqlite open in it.
class OpenArchiveTest : public ::testing::Test {
  protected:
    // Runs before each test's body, so every test built on this fixture starts with an open
    // archive that has no runs.
    void SetUp() override {
        const ArchiveResult opened = archive.open("counts.sqlite");
        ASSERT_TRUE(opened.ok) << opened.reason;
    }

    // Uses EXPECT instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value.
    std::int64_t newRun() {
        std::int64_t run = 0;
        const ArchiveResult begun = archive.beginRun(0, run);
        EXPECT_TRUE(begun.ok) << begun.reason;
        return run;
    }

    // The range spans every four-digit year, so the result is everything stored for the unit,
    // whatever its date.
    std::vector<ArchivedHour> hoursOf(char unit) {
        std::vector<ArchivedHour> hours;
        const ArchiveResult read = archive.readHours(unit, "0000-01-01", "9999-12-31", hours);
        EXPECT_TRUE(read.ok) << read.reason;
        return hours;
    }

    // Declared before the archive so that it outlives it: the database is closed before the folder
    // is removed.
    ScopedWorkDir dir;
    CountArchive archive;
};

// Fills in a successful outcome and a short dump, so a save writes a dump row even in tests that
// look only at hours. Tests that need other values change the returned object.
UnitCollection Collection(char unit, Today today, std::vector<WrittenHour> hours) {
    UnitCollection collection;
    collection.unit = unit;
    collection.outcome = {UnitResult::Saved};
    collection.dumpText = "dump";
    collection.today = today;
    collection.hours = std::move(hours);
    return collection;
}

constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};

using ArchiveHoursTest = OpenArchiveTest;

// The two runs overlap at 7:00 only. That hour must take the new count, 23 for 13, and the new
// mark in place of the old one, not both. Hours 5:00 and 6:00 are not in the second run and must
// stay as they were.
TEST_F(ArchiveHoursTest, LaterRunReplacesOverlappingHoursAndMakesThemUnsent) {
    const Today today{2024, 40}; // 10 February 2024; label day 10 is 11 January
    ASSERT_TRUE(
        archive
            .saveUnit(newRun(),
                      Collection('d', today,
                                 {{10, 5, 11, kZeroFilled}, {10, 6, 12, {}}, {10, 7, 13, kMerged}}))
            .ok);
    PlainDb db("counts.sqlite");
    // Marks all three hours as sent first, so that an hour found unsent later can only have become
    // so through the second save.
    db.exec("UPDATE hours SET sent = 1");

    const ArchiveResult saved = archive.saveUnit(
        newRun(), Collection('d', today, {{10, 7, 23, kGapFilled}, {10, 8, 24, kMerged}}));
    ASSERT_TRUE(saved.ok) << saved.reason;

    EXPECT_EQ(hoursOf('d'),
              test::Utc(std::vector<ArchivedHour>{{"2024-01-11", 5, 11, kZeroFilled, true, 'd'},
                                                  {"2024-01-11", 6, 12, {}, true, 'd'},
                                                  {"2024-01-11", 7, 23, kGapFilled, false, 'd'},
                                                  {"2024-01-11", 8, 24, kMerged, false, 'd'}}));
    std::int64_t unsent = 0;
    ASSERT_TRUE(archive.unsentCount(unsent).ok);
    // The replaced 7:00 and the new 8:00; the untouched hours are still sent.
    EXPECT_EQ(unsent, 2);
}

// Label days 9 to 12 are 10 to 13 January, and the range asks for the middle two. The hours at
// 23:00 on the 11th and 0:00 on the 12th show that both end dates are included and that midnight
// starts a new date.
TEST_F(ArchiveHoursTest, ReadsOneUnitWithinTheDateRangeOnly) {
    const Today today{2024, 40};
    const std::int64_t run = newRun();
    ASSERT_TRUE(
        archive
            .saveUnit(run,
                      Collection('a', today,
                                 {{9, 0, 1, {}}, {10, 23, 2, {}}, {11, 0, 3, {}}, {12, 0, 4, {}}}))
            .ok);
    // Falls inside the date range but belongs to another unit, so only the unit filter can keep it
    // out.
    ASSERT_TRUE(archive.saveUnit(run, Collection('b', today, {{10, 1, 5, {}}})).ok);

    std::vector<ArchivedHour> hours;
    ASSERT_TRUE(archive.readHours('a', "2024-01-11", "2024-01-12", hours).ok);
    EXPECT_EQ(hours, test::Utc(std::vector<ArchivedHour>{{"2024-01-11", 23, 2, {}, false, 'a'},
                                                         {"2024-01-12", 0, 3, {}, false, 'a'}}));
}

// A label day up to today's day is in the current year, a later one in the year before. Read on
// day 0 of 2025, label day 365 is therefore the 366th day of 2024, 31 December, while 364 is the
// 30th. In 2022, a common year, 364 is already the last day. Day 59 of 2024 is 29 February, after
// 31 days of January and 28 of February.
TEST_F(ArchiveHoursTest, DatesFollowTheLabelYearAcrossTheYearEnd) {
    struct Case {
        Today today;
        int labelDay;
        const char* date;
    };
    const Case cases[] = {
        {{2025, 0}, 0, "2025-01-01"},   // today's own day
        {{2025, 0}, 365, "2024-12-31"}, // last day of a leap year, read on 1 January
        {{2025, 0}, 364, "2024-12-30"}, {{2023, 0}, 364, "2022-12-31"}, // last day of a common year
        {{2024, 59}, 59, "2024-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        PlainDb db("counts.sqlite");
        // The cases share one archive, so earlier hours are cleared to make the size check below
        // see this case's hour alone.
        db.exec("DELETE FROM hours");
        const ArchiveResult saved =
            archive.saveUnit(newRun(), Collection('a', c.today, {{c.labelDay, 3, 7, {}}}));
        ASSERT_TRUE(saved.ok) << saved.reason;
        const std::vector<ArchivedHour> hours = hoursOf('a');
        ASSERT_EQ(hours.size(), 1u);
        EXPECT_EQ(hours[0].date, c.date);
        EXPECT_EQ(hours[0].hour, 3);
    }
}

using ArchiveDumpTest = OpenArchiveTest;

TEST_F(ArchiveDumpTest, TextKeptByteForByteWithRawFlagAndTimeAndNoneWithoutADump) {
    // The zero byte is added as a separate character, since inside the literal it would end the
    // string early. The mix of tabs, lone and paired line ends, a zero byte and 0xff, which is not
    // valid UTF-8, would be changed by any text conversion.
    const std::string text = std::string("001\t00:00\t005\r\n\x7f") + '\0' + "\xff\r\r\n\n";
    CalTime received = 0;
    ASSERT_TRUE(MakeLocalTime(2024, 3, 5, 14, 7, 9, received));
    const std::int64_t run = newRun();
    // Day 64 is 5 March 2024, after 31 days of January and 29 of February, the same date as the
    // receive time.
    UnitCollection raw = Collection('a', Today{2024, 64}, {});
    raw.dumpText = text;
    raw.raw = true;
    raw.receivedAt = received;
    ASSERT_TRUE(archive.saveUnit(run, raw).ok);
    // An empty dump that did arrive: it has a successful outcome and a receive time, so it must be
    // stored and read back as empty text.
    UnitCollection empty = Collection('b', Today{2024, 64}, {});
    empty.dumpText = "";
    empty.receivedAt = received;
    ASSERT_TRUE(archive.saveUnit(run, empty).ok);
    // Also has no text, but the unit gave no answer and no receive time is set, so there is no
    // dump to find.
    UnitCollection silent = Collection('c', Today{2024, 64}, {});
    silent.dumpText = "";
    silent.outcome = {UnitResult::NoAnswer};
    ASSERT_TRUE(archive.saveUnit(run, silent).ok);

    ArchivedDump dump;
    ASSERT_TRUE(archive.readDump(run, 'a', dump).ok);
    EXPECT_EQ(dump.text, text);
    EXPECT_TRUE(dump.raw);
    EXPECT_EQ(dump.receivedAt, "2024-03-05 14:07:09");

    // Reads into the same object as before, so unit a's text and raw flag must both be
    // overwritten.
    ASSERT_TRUE(archive.readDump(run, 'b', dump).ok);
    EXPECT_EQ(dump.text, "");
    EXPECT_FALSE(dump.raw);
    EXPECT_EQ(dump.receivedAt, "2024-03-05 14:07:09");

    const ArchiveResult missing = archive.readDump(run, 'c', dump);
    // A dump that does not exist is an error for the caller, which keeps it apart from the empty
    // one of unit b.
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.reason.find("counts.sqlite: "), std::string::npos) << missing.reason;
}

// A good save of unit a in the first run, then a save that must fail and leave no trace.
class ArchiveFailedSaveTest : public OpenArchiveTest {
  protected:
    void SetUp() override {
        // The override replaces the base version, so it has to be called by hand, and first:
        // without it the archive is not open when the run begins.
        OpenArchiveTest::SetUp();
        firstRun = newRun();
        ASSERT_TRUE(archive.saveUnit(firstRun, Collection('a', today, {{10, 1, 5, {}}})).ok);
    }

    const Today today{2023, 100}; // 11 April 2023; day 365 would be in 2022, a common year
    std::int64_t firstRun = 0;
};

TEST_F(ArchiveFailedSaveTest, KeepsNothingOfTheFailedSave) {
    struct Case {
        const char* name;
        char unit;
        bool sameRun;  // the first run again, instead of a new one
        bool knownRun; // false: a run id that was never begun
        std::vector<WrittenHour> hours;
        const char* reasonWords;
    };
    // Each bad save also rewrites hour 10 1:00 and adds 10 2:00 before it fails.
    const std::vector<WrittenHour> good{{10, 1, 99, kMerged}, {10, 2, 7, {}}};
    std::vector<WrittenHour> undated = good;
    // Today is day 100, so label day 365 falls in 2022, whose days end at 364. It stands last,
    // after two valid hours that must not be kept either.
    undated.push_back({365, 0, 1, {}});
    const Case cases[] = {
        {"HourWithoutDate", 'a', false, true, undated, "day 365 0:00 has no date"},
        {"UnitTwiceInOneRun", 'a', true, true, good, "UNIQUE"},
        {"RunNeverBegun", 'a', false, false, good, "FOREIGN KEY"},
        {"NotAUnitLetter", 'q', false, true, good, "not a unit letter"},
    };
    // The cases run against the same archive without a reset, so each relies on the one before
    // having left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Picks the first run to save unit a twice in it, a new run when the fault lies in the
        // hours or the unit, or 999, which is far above any id begun here.
        const std::int64_t run = c.sameRun ? firstRun : c.knownRun ? newRun() : 999;
        const ArchiveResult saved = archive.saveUnit(run, Collection(c.unit, today, c.hours));
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.reason.rfind("counts.sqlite: ", 0), 0u) << saved.reason;
        EXPECT_NE(saved.reason.find(c.reasonWords), std::string::npos) << saved.reason;

        // Still the count of 5 from SetUp: neither the 99 meant to replace it nor the added 2:00
        // hour may remain.
        EXPECT_EQ(hoursOf('a'),
                  test::Utc(std::vector<ArchivedHour>{{"2023-01-11", 1, 5, {}, false, 'a'}}));
        EXPECT_TRUE(hoursOf('q').empty());
        PlainDb db("counts.sqlite");
        // One dump and one unit row, both from SetUp. The runs table is left out of the check
        // because newRun() properly adds rows to it.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 1);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM run_units").toInt(), 1);
    }
}

using ArchiveRunsTest = OpenArchiveTest;

TEST_F(ArchiveRunsTest, RecordsRunsAndWhatEachUnitDid) {
    CalTime started = 0;
    CalTime ended = 0;
    CalTime clockRead = 0;
    // The run starts in one year and ends in the next, and the three times all differ, so a value
    // written to the wrong column would be noticed.
    ASSERT_TRUE(MakeLocalTime(2024, 12, 31, 23, 58, 0, started));
    ASSERT_TRUE(MakeLocalTime(2025, 1, 1, 0, 2, 30, ended));
    ASSERT_TRUE(MakeLocalTime(2024, 12, 31, 23, 59, 1, clockRead));
    std::int64_t run = 0;
    ASSERT_TRUE(archive.beginRun(started, run).ok);

    UnitCollection unit = Collection('f', Today{2024, 365}, {});
    unit.clockReadAt = clockRead;
    unit.clockErrorMinutes = -7;
    unit.outcome = {UnitResult::Saved, Verdict::Gap, true};
    ASSERT_TRUE(archive.saveUnit(run, unit).ok);
    // Only unit f was saved, yet the units and the error text must be stored just as given here,
    // not worked out from the saved units.
    const ArchiveResult endResult = archive.endRun(run, ended, "acf", "c: no answer");
    ASSERT_TRUE(endResult.ok) << endResult.reason;

    PlainDb db("counts.sqlite");
    // std::int64_t may be a long, which QVariant's constructors do not take without ambiguity;
    // naming qint64 settles the type.
    const QVariant id = QVariant::fromValue<qint64>(run);
    EXPECT_EQ(db.scalar("SELECT started_at FROM runs WHERE id = ?", {id}).toString(),
              "2024-12-31 23:58:00");
    EXPECT_EQ(db.scalar("SELECT ended_at FROM runs WHERE id = ?", {id}).toString(),
              "2025-01-01 00:02:30");
    EXPECT_EQ(db.scalar("SELECT units_found FROM runs WHERE id = ?", {id}).toString(), "acf");
    EXPECT_EQ(db.scalar("SELECT error_text FROM runs WHERE id = ?", {id}).toString(),
              "c: no answer");
    EXPECT_EQ(db.scalar("SELECT clock_read_at FROM run_units WHERE run_id = ? AND unit = 'f'", {id})
                  .toString(),
              "2024-12-31 23:59:01");
    EXPECT_EQ(
        db.scalar("SELECT clock_error_min FROM run_units WHERE run_id = ? AND unit = 'f'", {id})
            .toInt(),
        -7);
    // The expression yields the whole outcome as one string, so a single comparison covers the
    // result, the verdict and the flag.
    const std::string outcomeSql = std::string("SELECT ") + test::kStoredOutcomeSql +
                                   " FROM run_units WHERE run_id = ? AND unit = 'f'";
    EXPECT_EQ(db.scalar(outcomeSql.c_str(), {id}).toString(),
              "saved time_gap outages_not_corrected");
}

TEST_F(ArchiveRunsTest, EndingARunNeverBegunFails) {
    // The fixture begins no run, so no id 42 exists. Ending it must be reported, not pass as a
    // change to zero rows.
    const ArchiveResult result = archive.endRun(42, 0, "", "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason,
              "counts.sqlite: cannot record the end of run 42: there is no such run");
}

TEST(ArchiveClosedTest, EveryOperationFailsBeforeOpen) {
    CountArchive archive;
    std::int64_t number = 0;
    std::vector<ArchivedHour> hours;
    ArchivedDump dump;
    // Several calls also carry poor arguments, such as empty dates or a default collection, yet
    // the reason must still be that the archive is not open. That has to be checked ahead of the
    // arguments.
    for (const ArchiveResult& result :
         {archive.beginRun(0, number), archive.endRun(1, 0, "", ""),
          archive.saveUnit(1, UnitCollection{}), archive.readHours('a', "", "", hours),
          archive.readDump(1, 'a', dump), archive.unsentCount(number)}) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("is not open"), std::string::npos) << result.reason;
    }
}

} // namespace
} // namespace valdex
