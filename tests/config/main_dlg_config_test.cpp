/*
 * Runs the dialog's own config steps against a real valdex4.ini: reading it, saving the settings,
 * and recording a run when the dialog goes away. The access class reaches into the dialog's
 * fields, so a test can change a setting or make a unit count as answered without a poll run. The
 * writing tests then compare the file's whole text with what is expected, so a change to a line
 * that should have stayed alone also fails them.
 */
#include "tests/support/calendar.h"
#include "tests/support/main_dlg_test.h"

#include <cctype>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

// The getters hand out references, so a test can set a field as well as read it; they are valid
// only as long as the dialog lives.
class CMainDlgTestAccess {
  public:
    static std::string& portName(CMainDlg& dlg) { return dlg.m_portName; }
    static int& baud(CMainDlg& dlg) { return dlg.m_baud; }
    static int& timeoutMs(CMainDlg& dlg) { return dlg.m_timeoutMs; }
    static std::string& unitsKnown(CMainDlg& dlg) { return dlg.m_unitsKnown; }
    static valdex::CalTime& storeHourStart(CMainDlg& dlg) { return dlg.m_storeHourStart; }
    static bool& logAll(CMainDlg& dlg) { return dlg.m_logAll; }
    static std::string& boxVersion(CMainDlg& dlg) { return dlg.m_boxVersion; }
    static int& autoExitMin(CMainDlg& dlg) { return dlg.m_autoExitMin; }
    static std::array<valdex::CalTime, 16>& lastDumpTime(CMainDlg& dlg) {
        return dlg.m_lastDumpTime;
    }

    // Records a unit of this run: it answered, its clock reply was stamped at stamp, and its dump
    // was saved when dumped is true.
    static void UnitAnswered(CMainDlg& dlg, char letter, valdex::CalTime stamp, bool dumped) {
        // letter must be lower case, from 'a' to 'p': it becomes the index, and an upper-case one
        // would wrap round to a huge unsigned number.
        const auto unit = static_cast<std::size_t>(letter - 'a');
        dlg.m_unitDone[unit] = true;
        dlg.m_newDumpTime[unit] = stamp;
        dlg.m_unitDumped[unit] = dumped;
        dlg.m_unitsFound += letter;
        ++dlg.m_unitCount;
        // Once true it stays true, so a later unit without a dump, such as b in the row "Ab", does
        // not undo the dump of a.
        dlg.m_anyDumpDone = dlg.m_anyDumpDone || dumped;
    }
};

namespace {

using Access = CMainDlgTestAccess;
using valdex::test::LocalTime;
using valdex::test::ReadTextFile;
using valdex::test::WriteTextFile;

// Units a, b and d have a last dump line and c has none, which the read test and the run rows rely
// on.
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

using MainDlgConfigTest = valdex::test::MainDlgTest;

TEST_F(MainDlgConfigTest, ReadTakesTheSettingsAndEachUnitsLastDump) {
    WriteTextFile("valdex4.ini", kShippedFile);
    auto dlg = makeDialog();
    ASSERT_TRUE(dlg->ReadConfigFile());
    EXPECT_EQ(Access::portName(*dlg), "COM1");
    EXPECT_EQ(Access::baud(*dlg), 9600);
    EXPECT_EQ(Access::timeoutMs(*dlg), 200);
    EXPECT_EQ(Access::unitsKnown(*dlg), "abd");
    EXPECT_EQ(Access::boxVersion(*dlg), "2");
    EXPECT_EQ(Access::autoExitMin(*dlg), 30);

    // Entries follow the letters, so d is at index 3. Index 2 stays 0 because unit c has no
    // LAST_DUMP_TIME line.
    std::array<valdex::CalTime, 16> expected{};
    expected[0] = LocalTime(2004, 5, 12, 17, 0);
    expected[1] = LocalTime(2004, 5, 12, 17, 0);
    expected[3] = LocalTime(2004, 6, 1, 8, 0);
    EXPECT_EQ(Access::lastDumpTime(*dlg), expected);
}

TEST_F(MainDlgConfigTest, ReadFailsWithoutTheFile) {
    auto dlg = makeDialog();
    EXPECT_FALSE(dlg->ReadConfigFile());
}

TEST_F(MainDlgConfigTest, SettingsWriterRewritesOnlyItsKeysAndWritesStoreHoursWithTwoDigits) {
    std::string file = kShippedFile;
    // The first 08:00 is the one of STORE_HOUR_START. It is read as five past eight and comes back
    // with two digits, although the test never changes that setting.
    file.replace(file.find("08:00"), 5, "8:5");
    file.insert(0, "; shop 12, back door\n");
    WriteTextFile("valdex4.ini", file);
    auto dlg = makeDialog();
    ASSERT_TRUE(dlg->ReadConfigFile());
    Access::baud(*dlg) = 19200;

    dlg->SaveSettingsToConfig();

    // Built from the file as it was written, so the comment line with its lone \n and the
    // LAST_DUMP_TIME lines must come through unchanged.
    std::string expected = file;
    expected.replace(expected.find("8:5"), 3, "08:05");
    expected.replace(expected.find("BAUD=9600"), 9, "BAUD=19200");
    EXPECT_EQ(ReadTextFile("valdex4.ini"), expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDlgConfigTest, SettingsWriterReportsAMissingFileAndCreatesNone) {
    auto dlg = makeDialog();
    dlg->SaveSettingsToConfig();
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Couldn't find valdex4.ini"});
    EXPECT_FALSE(valdex::test::FileExists("valdex4.ini"));
}

TEST_F(MainDlgConfigTest, SettingsWriterLeavesAFileHeldByAnotherProcessAlone) {
    WriteTextFile("valdex4.ini", kShippedFile);
    auto dlg = makeDialog();
    ASSERT_TRUE(dlg->ReadConfigFile());
    // Changed so that a write would show; without it, saving would give the same text as before
    // and the comparison below would prove nothing.
    Access::portName(*dlg) = "COM2";
    const int holder = ::open("valdex4.ini", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    dlg->SaveSettingsToConfig();
    ::close(holder);

    // A locked file gives the same message as a missing one, so the message alone does not tell
    // the two cases apart.
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Couldn't find valdex4.ini"});
    EXPECT_EQ(ReadTextFile("valdex4.ini"), kShippedFile);
}

// What the exit step leaves in the file after a run.
struct RunRow {
    const char* name;
    // Units in the order they answered; an upper-case letter marks a unit whose dump was saved.
    const char* units;
    std::string expected;
};

// Adds just the parameter interface, because MainDlgConfigTest already brings testing::Test and
// TestWithParam would add a second one.
class RunRecordsTest : public MainDlgConfigTest, public testing::WithParamInterface<RunRow> {};

TEST_P(RunRecordsTest, ExitRewritesTheDumpedUnitsAndTheUnitsFound) {
    WriteTextFile("valdex4.ini", kShippedFile);
    {
        // The inner block ends the dialog's life before the file is read; the test calls no save
        // of its own, since the records are written on that exit. This dialog never reads the
        // file, yet the settings lines must keep their values.
        auto dlg = makeDialog();
        for (const char* unit = GetParam().units; *unit != '\0'; ++unit) {
            // The cast is needed because isupper is undefined for a negative char.
            const bool dumped = std::isupper(static_cast<unsigned char>(*unit)) != 0;
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(*unit)));
            Access::UnitAnswered(*dlg, letter, LocalTime(2005, 1, 1, 17, 59), dumped);
        }
    }
    EXPECT_EQ(ReadTextFile("valdex4.ini"), GetParam().expected);
}

// The text with its first copy of line replaced.
std::string Replaced(std::string text, const std::string& line, const std::string& replacement) {
    // line must be in the text: for npos, replace throws std::out_of_range. text is a copy, so the
    // constant passed in stays as it is.
    text.replace(text.find(line), line.size(), replacement);
    return text;
}

const std::string kAfterUnitsAAndC = "PORT=COM1\r\n"
                                     "BAUD=9600\r\n"
                                     "DATA_BITS=8\r\n"
                                     "PARITY=0\r\n"
                                     "STOP_BITS=0\r\n"
                                     "HANDSHAKING=0\r\n"
                                     "TIMEOUT=200\r\n"
                                     "UNITS_FOUND=ac\r\n"
                                     "STORE_HOUR_START=08:00\r\n"
                                     "STORE_HOUR_END=21:00\r\n"
                                     "LOG_NON_STORE_HOUR_ENTRANCE=0\r\n"
                                     "LOG_ERROR=1\r\n"
                                     "LOG_ALL=0\r\n"
                                     "DEBUG_MODE=0\r\n"
                                     "BOX_VER=2\r\n"
                                     "AUTO_EXIT=1\r\n"
                                     "AUTO_EXIT_INT=30\r\n"
                                     "LAST_DUMP_TIME_A=2005:01:01:17\r\n"
                                     "LAST_DUMP_TIME_B=2004:05:12:17\r\n"
                                     "LAST_DUMP_TIME_D=2004:06:01:08\r\n"
                                     "LAST_DUMP_TIME_C=2005:01:01:17\r\n"
                                     "#END\r\n";

// With no dump saved the file is left alone, so UNITS_FOUND stays abd though a and b answered. One
// saved dump is enough to rewrite it: in "Ab", unit b joins the units found but keeps its old
// time, as its own dump was not saved.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunRecordsTest,
    testing::Values(RunRow{"NoUnitFound", "", kShippedFile},
                    RunRow{"UnitsFoundButNoDump", "ab", kShippedFile},
                    RunRow{"UnitsAAndCDumped", "AC", kAfterUnitsAAndC},
                    RunRow{"UnitWithoutDumpKeepsItsTime", "Ab",
                           Replaced(Replaced(kShippedFile, "UNITS_FOUND=abd", "UNITS_FOUND=ab"),
                                    "LAST_DUMP_TIME_A=2004:05:12:17",
                                    "LAST_DUMP_TIME_A=2005:01:01:17")}),
    [](const testing::TestParamInfo<RunRow>& info) { return info.param.name; });

} // namespace
