/*
 * Runs a dialog against a temporary configuration and checks what the run leaves in log.all and
 * error.txt. ReadConfigFile comes first where the log matters, because the LOG_ALL key decides
 * whether LogText writes. The final file checks come after the inner scope has closed, since
 * error.txt gets its text when the dialog is destroyed. The fixture's clock is set before the
 * dialog is made, so the banner times are fixed.
 */
#include "tests/support/calendar.h"
#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

class CMainDlgTestAccess {
  public:
    // Both accessors return references, so a test can change the live dialog between two calls as
    // well as read it.
    static bool& logAll(CMainDlg& dlg) { return dlg.m_logAll; }
    static std::string& errorText(CMainDlg& dlg) { return dlg.m_errorText; }
};

namespace {

using Access = CMainDlgTestAccess;
using valdex::test::ConfigOverrides;
using valdex::test::FileExists;
using valdex::test::LocalTime;
using valdex::test::ReadTextFile;
using valdex::test::WriteTextFile;

// The configuration of units a and d, with the activity log on or off and their last dumps.
std::string ConfigFile(const std::string& logAll, const ConfigOverrides& lastDumps = {}) {
    ConfigOverrides keys = {{"UNITS_FOUND", "ad"}, {"LOG_ALL", logAll}};
    // The last dumps are appended in the order given, so a test can list unit d before unit a.
    keys.insert(keys.end(), lastDumps.begin(), lastDumps.end());
    return valdex::test::ConfigFileText(keys);
}

using MainDlgRecordsTest = valdex::test::MainDlgTest;

TEST_F(MainDlgRecordsTest, WithoutLogAllNoLogIsMadeAndACleanRunLeavesZero) {
    WriteTextFile("valdex4.ini", ConfigFile("0", {{"LAST_DUMP_TIME_A", "2004:05:12:17"}}));
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("a\r\n");
    }
    EXPECT_FALSE(FileExists("log.all"));
    EXPECT_EQ(ReadTextFile("error.txt"), "0");
}

TEST_F(MainDlgRecordsTest, EachStartAppendsItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    clock.time = LocalTime(2005, 1, 1, 0, 3);
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("first run\r\n");
    }
    clock.time = LocalTime(2005, 2, 1, 10, 20);
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
    }
    // The banner gives the day of the year from 001, so 1 February becomes 032. The second run
    // adds to the file and doesn't truncate it.
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "first run\r\n"
              "\r\n====================Program Started On:2005:032:10:20====================\r\n");
}

TEST_F(MainDlgRecordsTest, LastDumpNoticesFollowTheBannerInLetterOrder) {
    WriteTextFile("valdex4.ini", ConfigFile("1", {{"LAST_DUMP_TIME_D", "2004:06:01:08"},
                                                  {"LAST_DUMP_TIME_A", "2004:05:12:17"}}));
    clock.time = LocalTime(2005, 1, 1, 0, 3);
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
    }
    // The configuration lists D before A, yet the notice for A (05:12) comes first, so the order
    // follows the unit letters and not the file.
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "//// Last Dump:2004:05:12:17\r\n"
              "//// Last Dump:2004:06:01:08\r\n");
}

// The configuration reads fine; only the log is missing, and the error file says so.
TEST_F(MainDlgRecordsTest, LogHeldByAnotherProcessIsReportedAndTheRunGoesOn) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    WriteTextFile("log.all", "earlier\r\n");
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // dialog's own even within one process.
    const int holder = ::open("log.all", O_WRONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    {
        auto dlg = makeDialog();
        EXPECT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("not kept\r\n");
        EXPECT_EQ(dlg->errorText(), "Failed to Open Log: log.all\r\n");
    }
    ::close(holder);
    EXPECT_EQ(ReadTextFile("log.all"), "earlier\r\n");
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Log: log.all\r\n");
}

TEST_F(MainDlgRecordsTest, LogSwitchedOnDuringTheRunOpensWithItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("0"));
    clock.time = LocalTime(2005, 1, 1, 9, 15);
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("before\r\n");
        // The text logged before this line is lost for good: switching the log on writes the
        // banner and later text only.
        Access::logAll(*dlg) = true;
        dlg->LogText("after\r\n");
    }
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:09:15====================\r\n"
              "after\r\n");
}

TEST_F(MainDlgRecordsTest, LogSwitchedOffDuringTheRunStopsTheWrites) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    clock.time = LocalTime(2005, 1, 1, 9, 15);
    {
        auto dlg = makeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("kept\r\n");
        Access::logAll(*dlg) = false;
        dlg->LogText("dropped\r\n");
    }
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:09:15====================\r\n"
              "kept\r\n");
}

TEST_F(MainDlgRecordsTest, ErrorFileHoldsTheRunsTextWithoutALineEnd) {
    // The old text is 32 bytes and the new one 25, so a write without truncation would leave a
    // visible tail.
    WriteTextFile("error.txt", "an older and longer error text\r\n");
    {
        auto dlg = makeDialog();
        Access::errorText(*dlg) = "Failed to Open Port: COM3";
    }
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Port: COM3");
}

} // namespace
