#include "platform/local_time.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/CMainDlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

class CMainDlgTestAccess {
  public:
    static bool& logAll(CMainDlg& dlg) { return dlg.m_logAll; }
    static std::string& errorText(CMainDlg& dlg) { return dlg.m_errorText; }
};

namespace {

using Access = CMainDlgTestAccess;
using valdex::test::FileExists;
using valdex::test::ReadTextFile;
using valdex::test::WriteTextFile;

std::string ConfigFile(const std::string& logAll, const std::string& lastDumps) {
    return "PORT=COM1\r\nBAUD=9600\r\nDATA_BITS=8\r\nPARITY=0\r\nSTOP_BITS=0\r\n"
           "HANDSHAKING=0\r\nTIMEOUT=200\r\nUNITS_FOUND=ad\r\n"
           "STORE_HOUR_START=08:00\r\nSTORE_HOUR_END=21:00\r\n"
           "LOG_NON_STORE_HOUR_ENTRANCE=0\r\nLOG_ERROR=1\r\nLOG_ALL=" +
           logAll + "\r\nDEBUG_MODE=0\r\nBOX_VER=2\r\nAUTO_EXIT=0\r\nAUTO_EXIT_INT=30\r\n" +
           lastDumps + "#END\r\n";
}

valdex::CalTime LocalTime(int year, int month, int day, int hour, int minute) {
    valdex::CalTime time = 0;
    EXPECT_TRUE(valdex::MakeLocalTime(year, month, day, hour, minute, 0, time));
    return time;
}

class MainDlgRecordsTest : public testing::Test {
  protected:
    std::unique_ptr<CMainDlg> MakeDialog() {
        MainDlgServices services;
        services.clock = &m_clock;
        services.messages = &m_messages;
        services.serial = std::make_unique<valdex::test::FakeSerialPort>();
        services.timers = std::make_unique<valdex::test::FakeTimers>();
        return std::make_unique<CMainDlg>(std::move(services), "");
    }

    valdex::test::ScopedWorkDir m_dir;
    valdex::test::FakeClock m_clock;
    valdex::test::RecordingMessageBoxes m_messages;
};

TEST_F(MainDlgRecordsTest, WithoutLogAllNoLogIsMadeAndACleanRunLeavesZero) {
    WriteTextFile("valdex4.ini", ConfigFile("0", "LAST_DUMP_TIME_A=2004:05:12:17\r\n"));
    {
        auto dlg = MakeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("a\r\n");
    }
    EXPECT_FALSE(FileExists("log.all"));
    EXPECT_EQ(ReadTextFile("error.txt"), "0");
}

TEST_F(MainDlgRecordsTest, EachStartAppendsItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("1", ""));
    m_clock.time = LocalTime(2005, 1, 1, 0, 3);
    {
        auto dlg = MakeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("first run\r\n");
    }
    m_clock.time = LocalTime(2005, 2, 1, 10, 20);
    {
        auto dlg = MakeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
    }
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "first run\r\n"
              "\r\n====================Program Started On:2005:032:10:20====================\r\n");
}

TEST_F(MainDlgRecordsTest, LastDumpNoticesFollowTheBannerInLetterOrder) {
    WriteTextFile("valdex4.ini", ConfigFile("1", "LAST_DUMP_TIME_D=2004:06:01:08\r\n"
                                                 "LAST_DUMP_TIME_A=2004:05:12:17\r\n"));
    m_clock.time = LocalTime(2005, 1, 1, 0, 3);
    {
        auto dlg = MakeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
    }
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "//// Last Dump:2004:05:12:17\r\n"
              "//// Last Dump:2004:06:01:08\r\n");
}

TEST_F(MainDlgRecordsTest, ReadFailsWhileAnotherProcessHoldsTheLog) {
    WriteTextFile("valdex4.ini", ConfigFile("1", ""));
    WriteTextFile("log.all", "earlier\r\n");
    const int holder = ::open("log.all", O_WRONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    {
        auto dlg = MakeDialog();
        EXPECT_FALSE(dlg->ReadConfigFile());
    }
    ::close(holder);
    EXPECT_EQ(ReadTextFile("log.all"), "earlier\r\n");
}

TEST_F(MainDlgRecordsTest, LogSwitchedOnDuringTheRunOpensWithItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("0", ""));
    m_clock.time = LocalTime(2005, 1, 1, 9, 15);
    {
        auto dlg = MakeDialog();
        ASSERT_TRUE(dlg->ReadConfigFile());
        dlg->LogText("before\r\n");
        Access::logAll(*dlg) = true;
        dlg->LogText("after\r\n");
    }
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:09:15====================\r\n"
              "after\r\n");
}

TEST_F(MainDlgRecordsTest, LogSwitchedOffDuringTheRunStopsTheWrites) {
    WriteTextFile("valdex4.ini", ConfigFile("1", ""));
    m_clock.time = LocalTime(2005, 1, 1, 9, 15);
    {
        auto dlg = MakeDialog();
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
    WriteTextFile("error.txt", "an older and longer error text\r\n");
    {
        auto dlg = MakeDialog();
        Access::errorText(*dlg) = "Failed to Open Port: COM3";
    }
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Port: COM3");
}

} // namespace
