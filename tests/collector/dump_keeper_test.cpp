/*
 * Checks what becomes of the hourly counts a unit dumps: how they are corrected against its
 * last-dump time, written to the unit's text file, shown in the trace and log, and how a failure
 * reaches the operator and the run records. The first suite calls correct() directly, once the
 * fixture has brought unit c to the point where its clock is read. The next two run whole
 * collections and look at the files left behind. The rest mostly call saveUnitFile() alone, which
 * writes the file and the framed trace block but adds no error text.
 */
#include "collector_fixture.h"
#include "tests/counts/dump_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace valdex::test {
namespace {

// Frames a text the way the trace and the log are expected to show it. Nothing is put between the
// text and the closing marker, so after a text ending in ">" the marker follows on the same line.
std::string Block(const std::string& text) {
    return "\r\n--- DATA AFTER CORRECTION ---\r\n" + text + "--- End Of Data ---\r\n";
}

void MakeReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    // By default fs::permissions replaces the whole mode, so naming only the read bits also takes
    // away the owner's write bit. The tests rely on the process obeying those bits, which one run
    // as root does not.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One dump of unit c, corrected while the unit is being collected.
struct CorrectionRow {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* lastDump; // LAST_DUMP_TIME_C, empty for none
    const char* boxVersion;
    int clockReadAfter; // minutes from 2006-03-01 05:00 to the reading of the unit's clock
    std::string dump;
    DumpStatus status;
    std::optional<std::string> output; // not checked when absent
    // Events raised by correct() alone, in order, since the set-up clears what came before.
    std::vector<std::string> events;
    std::string errorText;
    std::optional<std::string> logged; // what log.all gains; not checked when absent
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure message instead of the bytes of the struct.
void PrintTo(const CorrectionRow& row, std::ostream* out) {
    *out << row.name;
}

class CorrectDumpTest : public CollectorTest, public ::testing::WithParamInterface<CorrectionRow> {
  protected:
    // Unit c, found in this run with its clock read, waits for its dump.
    void SetUp() override {
        const CorrectionRow& row = GetParam();
        ConfigOverrides keys = {{"BOX_VER", row.boxVersion}, {"LOG_ALL", "1"}};
        // An empty string leaves the key out of the overrides; it does not write a key with an
        // empty value.
        if (*row.lastDump != '\0')
            keys.emplace_back("LAST_DUMP_TIME_C", row.lastDump);
        // The clock counts seconds, hence the 60. 7 * 60 + 20 gives 12:20, seven full hours after
        // a last dump at 05. It has to be set before the unit's clock is answered, since that
        // reading decides how many hourly slots the dump must fill.
        clock.time = LocalTime(2006, 3, 1, 5, 0) + row.clockReadAfter * 60;
        // A failed ASSERT inside a helper only returns from that helper; the wrapper ends the
        // set-up as well, so no test body runs on a unit that never got this far.
        ASSERT_NO_FATAL_FAILURE(startWith(keys));
        ASSERT_NO_FATAL_FAILURE(scanTo('c'));
        ASSERT_NO_FATAL_FAILURE(answerCallAndClock('c'));
        // Starting, scanning and answering raise events of their own; dropping them lets each row
        // list only what the correction raises.
        events.events.clear();
    }
};

TEST_P(CorrectDumpTest, ReportsToTheUnitTheErrorTextAndTheLog) {
    const CorrectionRow& row = GetParam();
    // The log already holds the banner and the line traffic, so its present length marks where the
    // text of correct() begins.
    const std::size_t logMark = ReadTextFile("log.all").size();

    const DumpCorrection correction = collector->dumpKeeper().correct('c', row.dump);

    EXPECT_EQ(correction.status, row.status);
    if (row.output) {
        EXPECT_EQ(correction.output, *row.output);
    }
    EXPECT_EQ(events.events, row.events);
    EXPECT_EQ(collector->errorText(), row.errorText);
    if (row.logged) {
        EXPECT_EQ(loggedSince(logMark), *row.logged);
    }
}

// In OutageWithGap 4 entries face 7 slots, so 3 hours are missing. The 255 marks the outage:
// entries 10 and 11 move back three hours to 7 and 8, hours 9 to 12 become zero and 13 keeps its
// 8. Two outages in 11 slots cannot be corrected. Four entries for four slots stay as they are.
// Hour 24 lies beyond 23 and rejects the dump, leaving the head. The 22-character text comes back
// as its first 17 characters. Without a last-dump time the gap is reported but nothing is padded.
INSTANTIATE_TEST_SUITE_P(
    Rows, CorrectDumpTest,
    ::testing::Values(
        CorrectionRow{"OutageWithGap",
                      "2006:03:01:05",
                      "1",
                      7 * 60 + 20,
                      DumpText({{10, 5}, {11, 6}, {12, 255}, {13, 8}}),
                      DumpStatus::Corrected,
                      kDumpHead +
                          HoursText({{7, 5}, {8, 6}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 8}}),
                      {"unit c info! 1 Power Outages(corrected)", "unit c error! TIME GAP"},
                      "c: TIME GAP\r\n",
                      "\r\n//// 1 power outages, 4 entries dumped, 7 slots to fit\r\n"
                      "//// Pad Zeroes in Gap Entries\r\n"
                      "//// 1 Power Outages(corrected)\r\n"
                      "//// c: TIME GAP\r\n\r\n"},
        CorrectionRow{
            "LongOutagesAddTheSeriousErrorBeforeTheVerdict",
            "2006:03:01:05",
            "1",
            11 * 60 + 20,
            DumpText({{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}}),
            DumpStatus::Corrected,
            std::nullopt,
            {"unit c error! 2 Power Outages(couldn't be corrected)", "unit c error! TIME GAP"},
            "\r\n!!!! SERIOUS ERROR !!!!\r\n\r\nc: TIME GAP\r\n",
            std::nullopt},
        CorrectionRow{"NoVerdictLeavesOnlyTheSummary",
                      "2006:03:01:05",
                      "1",
                      4 * 60 + 20,
                      DumpText({{10, 5}, {11, 6}, {12, 7}, {13, 8}}),
                      DumpStatus::Corrected,
                      kDumpHead + HoursText({{10, 5}, {11, 6}, {12, 7}, {13, 8}}),
                      {"unit c info! 0 Power Outages(corrected)"},
                      "",
                      "//// 0 Power Outages(corrected)\r\n"},
        CorrectionRow{"RejectedDumpOnlyAddsTheFormatError",
                      "2006:03:01:05",
                      "1",
                      2 * 60 + 20,
                      DumpText({{10, 5}, {24, 6}}),
                      DumpStatus::Rejected,
                      kDumpHead,
                      {},
                      "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n",
                      ""},
        CorrectionRow{"TooShortDumpLeavesNoTrace",
                      "2006:03:01:05",
                      "1",
                      2 * 60 + 20,
                      "0123456789abcdefghijkl",
                      DumpStatus::TooShort,
                      "0123456789abcdefg",
                      {},
                      "",
                      ""},
        CorrectionRow{"UnitWithoutLastDumpTimeHasAGapTooLarge",
                      "",
                      "2",
                      6 * 60 + 40,
                      DumpText({{10, 5}, {11, 6}}),
                      DumpStatus::Corrected,
                      kDumpHead + HoursText({{10, 5}, {11, 6}}),
                      {"unit c info! 0 Power Outages(corrected)", "unit c error! TIME GAP"},
                      "c: TIME GAP\r\n",
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct YearCase {
    const char* name;
    int pcYear;
    // Counted from zero: 1 January is day 0, so 31 December is 364 in a common year and 365 in a
    // leap year.
    int expectedDay;
};

void PrintTo(const YearCase& row, std::ostream* out) {
    *out << row.name;
}

class PcYearTest : public CollectorTest, public ::testing::WithParamInterface<YearCase> {};

// Hours missing before 1 January are labelled in the year before the PC's date. 2004 is a leap
// year: with the PC in 2005 the last day of the year before is day 365.
TEST_P(PcYearTest, ZeroHoursFilledBeforeNewYearUseThePcClock) {
    char lastDump[32];
    // For 2005 this gives 2004:12:31:22, four hours before the clock's 02:00 on 1 January. The
    // dump brings only hours 0 and 1, so 22 and 23 have to be filled with zeros.
    std::snprintf(lastDump, sizeof lastDump, "%04d:12:31:22", GetParam().pcYear - 1);
    clock.time = LocalTime(GetParam().pcYear, 1, 1, 2, 0);
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", lastDump}}));
    collectUnit('a', DumpText({{0, 5, false, 0}, {1, 6, false, 0}}));

    const int day = GetParam().expectedDay;
    // The filled hours come first and carry the old year's last day, while the dumped ones keep
    // day 0.
    EXPECT_EQ(ReadTextFile("a.txt"), kDumpHead + HoursText({{22, 0, false, day},
                                                            {23, 0, false, day},
                                                            {0, 5, false, 0},
                                                            {1, 6, false, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Years, PcYearTest,
                         ::testing::Values(YearCase{"AfterLeapYear", 2005, 365},
                                           YearCase{"AfterCommonYear", 2006, 364}),
                         [](const auto& info) { return std::string(info.param.name); });

// A complete dump of unit a, two hours after its last dump, and what becomes of it.
struct KeepRow {
    const char* name;
    // Empty for a run that corrects its dumps; "2" keeps them as sent.
    const char* arg2;
    bool readOnlyFile; // a.txt exists, holding "earlier run\r\n", and cannot be replaced
    std::string dump;
    std::string expectedFile;
    bool saved; // the counts are safe: no DATA NOT SAVED, and the last-dump time moves on
};

void PrintTo(const KeepRow& row, std::ostream* out) {
    *out << row.name;
}

class KeepDumpTest : public CollectorTest, public ::testing::WithParamInterface<KeepRow> {};

TEST_P(KeepDumpTest, TheUnitsTimeMovesOnOnlyWhenItsCountsAreInItsFile) {
    const KeepRow& row = GetParam();
    // The file has to be there before the collection, so that the save meets it and fails.
    if (row.readOnlyFile) {
        WriteTextFile("a.txt", "earlier run\r\n");
        MakeReadOnly("a.txt");
    }
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(
        startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:10"}}, row.arg2));
    // With the clock at 12:00 and the last dump at 10, hours 10 and 11 are due, which are the
    // hours the two-entry rows bring.
    collectUnit('a', row.dump);

    EXPECT_EQ(ReadTextFile("a.txt"), row.expectedFile);
    // The event, the error text and the run record are checked against the same flag: they must
    // agree on whether the unit's counts are kept.
    EXPECT_EQ(Contains(events.events, "unit a error! DATA NOT SAVED"), !row.saved);
    EXPECT_EQ(collector->errorText().find("a: DATA NOT SAVED\r\n") != std::string::npos,
              !row.saved);
    // The last-dump time reaches valdex4.ini at the end of the run, so the file is read only after
    // exitRun().
    exitRun();
    const std::string records = ReadTextFile("valdex4.ini");
    // A unit whose counts were not saved keeps 10 as its last-dump hour, so a later run still
    // reckons from there; a saved one moves on to the clock's 12.
    EXPECT_NE(records.find(row.saved ? "LAST_DUMP_TIME_A=2006:03:01:12\r\n"
                                     : "LAST_DUMP_TIME_A=2006:03:01:10\r\n"),
              std::string::npos)
        << records;
}

// A count of 256 rejects the dump when it is corrected: the file gets only the head and the time
// stays. With "2" the same text is written untouched, tail included, and counts as saved. A dump
// of nothing but head and tail has no hours to lose, so its head alone counts as saved too.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeepDumpTest,
    ::testing::Values(
        KeepRow{"Corrected", "", false, DumpText({{10, 5}, {11, 6}}),
                kDumpHead + HoursText({{10, 5}, {11, 6}}), true},
        KeepRow{"RejectedKeepsOnlyTheHead", "", false, DumpText({{10, 5}, {11, 256}}), kDumpHead,
                false},
        KeepRow{"FileCannotBeReplaced", "", true, DumpText({{10, 5}, {11, 6}}), "earlier run\r\n",
                false},
        KeepRow{"UnitWithNoStoredHours", "", false, kDumpHead + kDumpTail, kDumpHead, true},
        KeepRow{"UncorrectedRunKeepsTheDumpAsSent", "2", false, DumpText({{10, 5}, {11, 256}}),
                DumpText({{10, 5}, {11, 256}}), true}),
    [](const auto& info) { return std::string(info.param.name); });

using UnitFileTest = CollectorTest;

TEST_F(UnitFileTest, CorrectedDumpFileIsTheHeadFollowedByTheHourLinesAndShownInTheTrace) {
    clock.time = LocalTime(2006, 3, 1, 14, 0);
    ASSERT_NO_FATAL_FAILURE(startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_C", "2006:03:01:12"}}));
    ASSERT_NO_FATAL_FAILURE(scanTo('c'));
    collectUnit('c', DumpText({{12, 7}, {13, 8}}));

    // Spelled out instead of built with HoursText(), so that the line format itself is pinned
    // down: fields separated by tabs, the count padded to three digits, a CR LF at the end.
    const std::string expected = kDumpHead + "100\t12:00\t007\r\n100\t13:00\t008\r\n";
    EXPECT_EQ(ReadTextFile("c.txt"), expected);
    // Only the last trace event is compared, because the collection may have traced other text
    // before it.
    EXPECT_EQ(events.starting("trace ").back(), "trace " + Block(expected));
}

TEST_F(UnitFileTest, RawTextIsWrittenByteForByteAndFramedInTraceAndLog) {
    WriteTextFile("valdex4.ini", ConfigFileText({{"LOG_ALL", "1"}}));
    ASSERT_TRUE(makeCollector().start());
    events.events.clear();
    // The text around the dump and the 255 entry show that saveUnitFile() neither trims nor
    // corrects what it is given.
    const std::string raw = "D\r\n" + DumpText({{10, 5}, {11, 255}}) + "\r\n>";

    EXPECT_TRUE(collector->dumpKeeper().saveUnitFile('a', raw));

    EXPECT_EQ(ReadTextFile("a.txt"), raw);
    EXPECT_EQ(events.events, std::vector<std::string>{"trace " + Block(raw)});
    EXPECT_EQ(loggedAfterBanner(), Block(raw));
}

TEST_F(UnitFileTest, ShorterTextReplacesALongerFileCompletely) {
    // 5000 characters against 7 in the new text: a write that did not truncate the file would
    // leave a long rest behind.
    WriteTextFile("d.txt", std::string(5000, 'x'));
    EXPECT_TRUE(makeCollector().dumpKeeper().saveUnitFile('d', "short\r\n"));
    EXPECT_EQ(ReadTextFile("d.txt"), "short\r\n");
}

TEST_F(UnitFileTest, ReadOnlyFileStaysUnchangedAndTheTraceStillGetsTheBlock) {
    WriteTextFile("b.txt", "earlier run\r\n");
    MakeReadOnly("b.txt");

    // The caller learns of the failure from the result alone. The error text stays empty here;
    // DATA NOT SAVED appears when a whole collection fails to save, as KeepDumpTest shows.
    EXPECT_FALSE(makeCollector().dumpKeeper().saveUnitFile('b', "new data\r\n"));

    EXPECT_EQ(ReadTextFile("b.txt"), "earlier run\r\n");
    EXPECT_EQ(events.events, std::vector<std::string>{"trace " + Block("new data\r\n")});
    EXPECT_EQ(collector->errorText(), "");
}

TEST_F(UnitFileTest, EachSaveAppendsItsOwnBlockToTheTrace) {
    // Saving needs a collector but no started run.
    makeCollector();
    collector->dumpKeeper().saveUnitFile('a', "first\r\n");
    collector->dumpKeeper().saveUnitFile('b', "second\r\n");
    // events.trace holds the blocks joined together, without the "trace " prefix they have in the
    // event list.
    EXPECT_EQ(events.trace, Block("first\r\n") + Block("second\r\n"));
    EXPECT_EQ(ReadTextFile("a.txt"), "first\r\n");
    EXPECT_EQ(ReadTextFile("b.txt"), "second\r\n");
}

} // namespace
} // namespace valdex::test
