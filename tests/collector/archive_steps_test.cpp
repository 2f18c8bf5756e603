// What a run leaves in counts.sqlite: each unit's outcome and clock error, its dump as received,
// its hours as the unit file holds them on the dates of its clock reading, and the run's row. A
// unit counts as saved only when its file and its archive rows were both written.
#include "archive/count_archive.h"
#include "collector_fixture.h"
#include "tests/archive/plain_db.h"
#include "tests/counts/dump_text.h"
#include "tests/support/utc_hours.h"

#include <vector>

namespace valdex::test {
namespace {

constexpr const char* kArchiveFile = "counts.sqlite";

// Every archived hour of one unit, oldest first.
std::vector<ArchivedHour> ArchivedHours(char unit) {
    CountArchive archive;
    const ArchiveResult opened = archive.open(kArchiveFile);
    EXPECT_TRUE(opened.ok) << opened.reason;
    std::vector<ArchivedHour> hours;
    const ArchiveResult read = archive.readHours(unit, "0000-01-01", "9999-12-31", hours);
    EXPECT_TRUE(read.ok) << read.reason;
    return hours;
}

ArchivedHour Counted(char unit, const char* date, int hour, int count) {
    return test::Utc(ArchivedHour{date, hour, count, {}, false, unit});
}

class ArchiveStepsTest : public CollectorTest {
  protected:
    // One column of the unit's row in the run's record; invalid when there is none.
    static QVariant unitColumn(const char* column, char unit) {
        PlainDb db(kArchiveFile);
        const std::string sql = std::string("SELECT ") + column + " FROM run_units WHERE unit = ?";
        return db.scalar(sql.c_str(), {QString(QChar::fromLatin1(unit))});
    }

    // The unit answers its call, reports a clock `offsetMin` minutes ahead of the PC's, echoes
    // the new time and gives its prompt.
    void answerCallWithClockAhead(char letter, int offsetMin) {
        answer(std::string("\r\n") + letter + ">");
        answer(std::string("T")
                   .append(FormatUnitTime(ToLocalFields(clock.time + CalTime{offsetMin} * 60)))
                   .append("\r\n?"));
        for (int echoed = 1; echoed < 14; ++echoed)
            answer(std::string(1, serial.written.back()));
        answer(std::string(1, serial.written.back()) + "\r\n>");
        ASSERT_EQ(collector->pollRun().state(), PollState::Dump);
    }
};

TEST_F(ArchiveStepsTest, SavedUnitHasItsFileHoursItsDumpItsClockErrorAndTheRunsRow) {
    clock.time = LocalTime(2006, 3, 1, 12, 0); // day 59 of 2006
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:10"}}));
    ASSERT_NO_FATAL_FAILURE(answerCallWithClockAhead('a', 7));
    const std::string dump = DumpText({{10, 5, false, 59}, {11, 6, false, 59}});
    answer(dump);
    exitRun();

    EXPECT_EQ(ArchivedHours('a'), (std::vector<ArchivedHour>{Counted('a', "2006-03-01", 10, 5),
                                                             Counted('a', "2006-03-01", 11, 6)}));
    EXPECT_EQ(unitColumn(kStoredOutcomeSql, 'a').toString(), "saved");
    EXPECT_EQ(unitColumn("clock_error_min", 'a').toInt(), 7);
    EXPECT_EQ(unitColumn("clock_read_at", 'a').toString(), "2006-03-01 12:00:00");
    PlainDb db(kArchiveFile);
    EXPECT_EQ(db.scalar("SELECT text FROM dumps WHERE unit = 'a'").toByteArray().toStdString(),
              dump);
    EXPECT_EQ(db.scalar("SELECT raw FROM dumps WHERE unit = 'a'").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT units_found || '|' || error_text FROM runs").toString(), "a|0");
    EXPECT_TRUE(db.scalar("SELECT ended_at FROM runs").isValid());
}

// The clock was read in the first minutes of the year: the labels of the last day of the old
// year stay in it, those of the new day go into the new year.
TEST_F(ArchiveStepsTest, LabelsAcrossTheYearEndTakeTheirYearFromTheClockReading) {
    clock.time = LocalTime(2007, 1, 1, 2, 30);
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:12:31:23"}}));
    ASSERT_NO_FATAL_FAILURE(answerCallWithClockAhead('a', 0));
    answer(DumpText({{23, 4, false, 364}, {0, 5, false, 0}, {1, 6, false, 0}}));
    exitRun();

    EXPECT_EQ(ArchivedHours('a'), (std::vector<ArchivedHour>{Counted('a', "2006-12-31", 23, 4),
                                                             Counted('a', "2007-01-01", 0, 5),
                                                             Counted('a', "2007-01-01", 1, 6)}));
}

TEST_F(ArchiveStepsTest, UnitGivenUpBeforeItsDumpIsRecordedAsNoAnswerWithoutADump) {
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"}}));
    ASSERT_NO_FATAL_FAILURE(scanTo('b'));
    unitFallsSilent('b');
    exitRun();

    EXPECT_EQ(unitColumn(kStoredOutcomeSql, 'b').toString(), "no_answer");
    EXPECT_FALSE(unitColumn(kStoredOutcomeSql, 'a').isValid());
    PlainDb db(kArchiveFile);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps").toInt(), 0);
}

// A known unit that did not answer its calls is recorded too, so the units' health counts the
// night it missed; it has no dump.
TEST_F(ArchiveStepsTest, KnownUnitsThatWereNotFoundAreRecordedAsNotFound) {
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(startWith({{"UNITS_FOUND", "abd"}, {"BOX_VER", "1"}}));
    collectUnit('a', DumpText({{10, 5}}));
    for (int calls = 0; calls < 100 && collector->pollRun().running(); ++calls)
        responseTimer.fire();
    exitRun();

    EXPECT_EQ(unitColumn(kStoredOutcomeSql, 'b').toString(), "not_found");
    EXPECT_EQ(unitColumn(kStoredOutcomeSql, 'd').toString(), "not_found");
    EXPECT_FALSE(unitColumn(kStoredOutcomeSql, 'c').isValid()) << "c was not known";
    PlainDb db(kArchiveFile);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM dumps WHERE unit <> 'a'").toInt(), 0);
}

// Letters the run never reached, as the program closed first, are not missing.
TEST_F(ArchiveStepsTest, ARunClosedBeforeItsEndRecordsNoUnitAsNotFound) {
    ASSERT_NO_FATAL_FAILURE(startWith({{"UNITS_FOUND", "ab"}, {"BOX_VER", "1"}}));
    exitRun();

    EXPECT_FALSE(unitColumn(kStoredOutcomeSql, 'a').isValid());
    EXPECT_FALSE(unitColumn(kStoredOutcomeSql, 'b').isValid());
}

// A complete dump of unit a, two hours after its last dump, and what the archive makes of it.
enum class ArchiveFault {
    None,
    NotADatabase,     // counts.sqlite holds text before the run starts
    LacksItsHourTable // an archive of this program whose hours table is gone
};

struct ArchiveRow {
    const char* name;
    const char* arg2;
    ArchiveFault fault;
    std::string dump;
    bool saved;          // no DATA NOT SAVED, and the last-dump time moves on
    const char* outcome; // the unit's outcome in the run; nullptr: no row
    std::size_t hours;   // archived hours of unit a
    bool dumpKept;       // the dump text is in the archive
    int outages = 0;     // the power outages recorded for the unit
};

void PrintTo(const ArchiveRow& row, std::ostream* out) {
    *out << row.name;
}

class ArchiveOutcomeTest : public ArchiveStepsTest,
                           public ::testing::WithParamInterface<ArchiveRow> {};

TEST_P(ArchiveOutcomeTest, UnitIsSavedOnlyWhenItsFileAndItsArchiveRowsAreWritten) {
    const ArchiveRow& row = GetParam();
    if (row.fault == ArchiveFault::NotADatabase)
        WriteTextFile(kArchiveFile, std::string(4096, 'x'));
    if (row.fault == ArchiveFault::LacksItsHourTable) {
        ASSERT_TRUE(CountArchive().open(kArchiveFile).ok);
        PlainDb(kArchiveFile).exec("DROP TABLE hours");
    }
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(
        startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:10"}}, row.arg2));
    collectUnit('a', row.dump);

    EXPECT_EQ(collector->errorText().find("a: DATA NOT SAVED\r\n") != std::string::npos,
              !row.saved);
    exitRun();
    EXPECT_NE(ReadTextFile("valdex4.ini")
                  .find(row.saved ? "LAST_DUMP_TIME_A=2006:03:01:12\r\n"
                                  : "LAST_DUMP_TIME_A=2006:03:01:10\r\n"),
              std::string::npos);
    if (row.fault == ArchiveFault::NotADatabase) {
        EXPECT_EQ(ReadTextFile(kArchiveFile), std::string(4096, 'x'));
        return;
    }
    const QVariant outcome = unitColumn(kStoredOutcomeSql, 'a');
    EXPECT_EQ(outcome.isValid(), row.outcome != nullptr);
    if (row.outcome != nullptr) {
        EXPECT_EQ(outcome.toString().toStdString(), row.outcome);
        EXPECT_EQ(unitColumn("power_outages", 'a').toInt(), row.outages);
    }
    if (row.fault == ArchiveFault::None) {
        EXPECT_EQ(ArchivedHours('a').size(), row.hours);
    }
    PlainDb db(kArchiveFile);
    const QVariant kept = db.scalar("SELECT text FROM dumps WHERE unit = 'a'");
    EXPECT_EQ(kept.isValid(), row.dumpKept);
    if (row.dumpKept) {
        EXPECT_EQ(kept.toByteArray().toStdString(), row.dump);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArchiveOutcomeTest,
    ::testing::Values(ArchiveRow{"Corrected", "", ArchiveFault::None, DumpText({{10, 5}, {11, 6}}),
                                 true, "saved", 2, true},
                      ArchiveRow{"CorrectedWithAGap", "", ArchiveFault::None, DumpText({{11, 6}}),
                                 true, "saved time_gap", 2, true},
                      ArchiveRow{"CorrectedOutage", "", ArchiveFault::None,
                                 DumpText({{9, 4}, {10, 255}, {11, 6}}), true, "saved", 2, true, 1},
                      ArchiveRow{"FormatErrorKeepsTheDumpAndNoHours", "", ArchiveFault::None,
                                 DumpText({{10, 5}, {11, 256}}), false, "format_error", 0, true},
                      ArchiveRow{"RawRunKeepsTheDumpAndNoHours", "2", ArchiveFault::None,
                                 DumpText({{10, 5}, {11, 6}}), true, "saved_raw", 0, true},
                      ArchiveRow{"ArchiveThatIsNotADatabase", "", ArchiveFault::NotADatabase,
                                 DumpText({{10, 5}, {11, 6}}), false, nullptr, 0, false},
                      ArchiveRow{"ArchiveWithoutItsHourTableKeepsTheDumpAsNotSaved", "",
                                 ArchiveFault::LacksItsHourTable, DumpText({{10, 5}, {11, 6}}),
                                 false, "not_saved", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::test
