/*
 * Checks how valdex4.ini is read and rewritten, first through ReadStoredConfig and
 * SaveSettingsToConfig directly, then through a collector run on the fixture's fake line and
 * clock. Most cases write kShippedFile, or a variant of it, into the scratch folder, act, and
 * compare fields or the file's whole text. Whole-text comparison also catches a changed line
 * order, a lost comment or a wrong line ending. The parameterized runs at the end let units answer
 * in turn and check what the exit steps leave behind.
 */
#include "collector/config_store.h"
#include "collector_fixture.h"
#include "tests/counts/dump_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace valdex::test {
namespace {

// Units a, b and d have a last dump and c has none, so the file covers both a line replaced in
// place and one that has to be added.
const std::string kShippedFile = "PORT=COM1\r\n"
                                 "BAUD=9600\r\n"
                                 "DATA_BITS=8\r\n"
                                 "PARITY=0\r\n"
                                 "STOP_BITS=0\r\n"
                                 "HANDSHAKING=0\r\n"
                                 "TIMEOUT=200\r\n"
                                 "UNITS_FOUND=abd\r\n"
                                 "STORE_HOUR_START=08:00\r\n"
                                 "STORE_HOUR_END=21:00\r\n"
                                 "LOG_NON_STORE_HOUR_ENTRANCE=0\r\n"
                                 "LOG_ERROR=1\r\n"
                                 "LOG_ALL=0\r\n"
                                 "DEBUG_MODE=0\r\n"
                                 "BOX_VER=2\r\n"
                                 "AUTO_EXIT=1\r\n"
                                 "AUTO_EXIT_INT=30\r\n"
                                 "LAST_DUMP_TIME_A=2004:05:12:17\r\n"
                                 "LAST_DUMP_TIME_B=2004:05:12:17\r\n"
                                 "LAST_DUMP_TIME_D=2004:06:01:08\r\n"
                                 "#END\r\n";

// The text with its first copy of line replaced.
std::string Replaced(std::string text, const std::string& line, const std::string& replacement) {
    // The line must occur in the text: otherwise find gives npos and replace throws
    // std::out_of_range, so a mistyped line cannot pass unnoticed.
    text.replace(text.find(line), line.size(), replacement);
    return text;
}

using ConfigStoreTest = CollectorTest;

TEST_F(ConfigStoreTest, ReadTakesTheSettingsAndEachUnitsLastDump) {
    WriteTextFile("valdex4.ini", kShippedFile);
    StoredConfig stored;
    ASSERT_TRUE(ReadStoredConfig(stored).ok);
    const ConfigValues& settings = stored.settings;
    EXPECT_EQ(settings.portName, "COM1");
    EXPECT_EQ(settings.baud, 9600);
    EXPECT_EQ(settings.dataBits, 8);
    EXPECT_EQ(settings.timeoutMs, 200);
    EXPECT_EQ(settings.unitsKnown, "abd");
    // Store hours carry no date and are held as times of 2000-01-01.
    EXPECT_EQ(settings.storeHourStart, LocalTime(2000, 1, 1, 8, 0));
    EXPECT_EQ(settings.storeHourEnd, LocalTime(2000, 1, 1, 21, 0));
    EXPECT_TRUE(settings.logError);
    EXPECT_FALSE(settings.logAll);
    EXPECT_EQ(settings.boxVersion, "2");
    EXPECT_TRUE(settings.autoExit);
    EXPECT_EQ(settings.autoExitMin, 30);
    // The arrays are indexed by letter from a = 0, so 3 is unit d. Unit c, at 2, has no key and
    // reads as empty text and instant 0.
    EXPECT_EQ(stored.lastDumpText[3], "2004:06:01:08");
    EXPECT_EQ(stored.lastDump[3].instant, LocalTime(2004, 6, 1, 8, 0));
    EXPECT_EQ(stored.lastDumpText[2], "");
    EXPECT_EQ(stored.lastDump[2].instant, 0);
}

// Unit d's hours are counted from its own last dump: four hours to fit four entries, so no
// gap. Any other unit's time, or none, would leave hundreds of hours unfilled.
TEST_F(ConfigStoreTest, EachUnitsDumpIsCountedFromItsOwnLastDump) {
    WriteTextFile("valdex4.ini", Replaced(kShippedFile, "UNITS_FOUND=abd", "UNITS_FOUND="));
    ASSERT_TRUE(makeCollector().start());
    ASSERT_NO_FATAL_FAILURE(scanTo('d'));
    // Set before the unit answers, because answerCallAndClock builds the unit's time from this
    // clock. From 08:00 to 12:20 the hours begun and completed are 8, 9, 10 and 11.
    clock.time = LocalTime(2004, 6, 1, 12, 20);
    ASSERT_NO_FATAL_FAILURE(answerCallAndClock('d'));
    events.events.clear();

    // Day 152 is 1 June 2004 counted from 0: 31 + 29 + 31 + 30 + 31 days come before it.
    answer(DumpText(
        {{8, 1, false, 152}, {9, 2, false, 152}, {10, 3, false, 152}, {11, 4, false, 152}}));

    EXPECT_EQ(events.starting("unit d"),
              std::vector<std::string>{"unit d info! 0 Power Outages(corrected)"});
    EXPECT_EQ(collector->errorText(), "");
}

TEST_F(ConfigStoreTest, ReadFailsWithoutTheFile) {
    StoredConfig stored;
    EXPECT_FALSE(ReadStoredConfig(stored).ok);
}

TEST_F(ConfigStoreTest, ReadFailsWhenARequiredKeyHasNoValue) {
    WriteTextFile("valdex4.ini", ConfigFileText({{"BOX_VER", ""}}));
    StoredConfig stored;
    const FileResult read = ReadStoredConfig(stored);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, "valdex4.ini: BOX_VER is missing or has no value");
}

TEST_F(ConfigStoreTest, SettingsWriterRewritesOnlyItsKeysAndWritesStoreHoursWithTwoDigits) {
    // 8:5 is a valid hour and minute without leading zeros. It has to come back as 08:05, while
    // the comment line, the dump times and #END stay as they were.
    std::string file = Replaced(kShippedFile, "08:00", "8:5");
    file.insert(0, "; shop 12, back door\n");
    WriteTextFile("valdex4.ini", file);
    StoredConfig stored;
    ASSERT_TRUE(ReadStoredConfig(stored).ok);

    EXPECT_TRUE(SaveSettingsToConfig(stored.settings).ok);

    EXPECT_EQ(ReadTextFile("valdex4.ini"), Replaced(file, "8:5", "08:05"));
}

TEST_F(ConfigStoreTest, SettingsWriterReportsAMissingFileAndCreatesNone) {
    // Default values are enough, since the call has to fail for want of a file to rewrite.
    const FileResult saved = SaveSettingsToConfig(ConfigValues{});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.reason, "valdex4.ini: No such file or directory");
    EXPECT_FALSE(FileExists("valdex4.ini"));
}

TEST_F(ConfigStoreTest, SettingsWriterLeavesAFileHeldByAnotherProcessAlone) {
    WriteTextFile("valdex4.ini", kShippedFile);
    ASSERT_TRUE(makeCollector().start());
    ConfigValues chosen = collector->settings();
    chosen.baud = 19200;
    // A flock belongs to the open file description, so this second open conflicts with the
    // collector's own even within one process.
    const int holder = ::open("valdex4.ini", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    events.events.clear();

    // Success here speaks for the port alone; the failed save reaches the operator as the error
    // box checked below.
    EXPECT_TRUE(collector->applySettings(chosen)) << "the port took them";
    ::close(holder);

    EXPECT_EQ(
        events.events,
        std::vector<std::string>{
            "box error Couldn't find valdex4.ini [valdex4.ini: is locked by another program]"});
    EXPECT_EQ(ReadTextFile("valdex4.ini"), kShippedFile);
}

// How a unit of the run ends.
enum class Outcome { Saved, Rejected, Silent };

struct UnitOutcome {
    char letter;
    Outcome outcome;
};

// What the exit steps leave in the file after a run whose units ended so.
struct RunRow {
    const char* name;
    std::vector<UnitOutcome> units; // in the order they answer
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const RunRow& row, std::ostream* out) {
    *out << row.name;
}

class RunRecordsTest : public ConfigStoreTest, public ::testing::WithParamInterface<RunRow> {};

TEST_P(RunRecordsTest, ExitRewritesTheSavedUnitsAndTheUnitsFound) {
    WriteTextFile("valdex4.ini", kShippedFile);
    ASSERT_TRUE(makeCollector().start());
    // 17:59 separates the two records of a dump: LAST_DUMP_TIME keeps the hour, 17, and
    // LAST_DUMP_AT the full time.
    clock.time = LocalTime(2005, 1, 1, 17, 59);
    for (const UnitOutcome& unit : GetParam().units) {
        ASSERT_NO_FATAL_FAILURE(scanTo(unit.letter));
        switch (unit.outcome) {
        case Outcome::Saved:
            // Two entries cannot fill the months since the last dump in 2004, yet the expected
            // files count such a dump as saved.
            collectUnit(unit.letter, DumpText({{16, 5, false, 0}, {17, 6, false, 0}}));
            break;
        case Outcome::Rejected:
            // The count abc is not a number, so the dump is refused although its head and tail are
            // in place.
            collectUnit(unit.letter, kDumpHead + "000\t16:00\tabc\r\n" + kDumpTail);
            break;
        case Outcome::Silent:
            unitFallsSilent(unit.letter);
            break;
        }
    }
    // No step ends the scan first, so the records must be written even when the exit comes before
    // the remaining letters are called.
    exitRun();
    EXPECT_EQ(ReadTextFile("valdex4.ini"), GetParam().expected);
}

// Unit a's line changes in place, while the keys the file lacked go in just before #END. Units b
// and d were not found, yet their dump times stay.
const std::string kAfterUnitsAAndC =
    Replaced(Replaced(Replaced(kShippedFile, "UNITS_FOUND=abd", "UNITS_FOUND=ac"),
                      "LAST_DUMP_TIME_A=2004:05:12:17", "LAST_DUMP_TIME_A=2005:01:01:17"),
             "#END",
             "LAST_DUMP_TIME_C=2005:01:01:17\r\nLAST_DUMP_AT_A=2005-01-01T17:59:00+00:00\r\n"
             "LAST_DUMP_AT_C=2005-01-01T17:59:00+00:00\r\n#END");

// Unit b answered its letter, so it joins UNITS_FOUND, but it keeps its 2004 time and gains no
// LAST_DUMP_AT_B.
const std::string kAfterUnitASavedAndBNot =
    Replaced(Replaced(Replaced(kShippedFile, "UNITS_FOUND=abd", "UNITS_FOUND=ab"),
                      "LAST_DUMP_TIME_A=2004:05:12:17", "LAST_DUMP_TIME_A=2005:01:01:17"),
             "#END", "LAST_DUMP_AT_A=2005-01-01T17:59:00+00:00\r\n#END");

// In the first two rows no dump is saved and the file stays the same to the byte: even with a and
// b found, UNITS_FOUND remains abd.
INSTANTIATE_TEST_SUITE_P(Rows, RunRecordsTest,
                         ::testing::Values(RunRow{"NoUnitFound", {}, kShippedFile},
                                           RunRow{"UnitsFoundButNoDump",
                                                  {{'a', Outcome::Silent}, {'b', Outcome::Silent}},
                                                  kShippedFile},
                                           RunRow{"UnitsAAndCSaved",
                                                  {{'a', Outcome::Saved}, {'c', Outcome::Saved}},
                                                  kAfterUnitsAAndC},
                                           RunRow{"SilentUnitKeepsItsTime",
                                                  {{'a', Outcome::Saved}, {'b', Outcome::Silent}},
                                                  kAfterUnitASavedAndBNot},
                                           RunRow{"RejectedDumpKeepsItsTime",
                                                  {{'a', Outcome::Saved}, {'b', Outcome::Rejected}},
                                                  kAfterUnitASavedAndBNot}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::test
