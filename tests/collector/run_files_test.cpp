/*
 * Checks the two files a run leaves about itself: log.all, an optional record of its activity, and
 * error.txt, which holds the errors of the run or a plain 0. The log grows from run to run and can
 * be switched on or off while a run goes on; error.txt is written anew at the end. The usual
 * course is to write valdex4.ini, start a collector, let something happen and call exitRun()
 * before reading the files. A lock taken with flock() plays the part of another process that holds
 * the log.
 */
#include "collector_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace valdex::test {
namespace {

// The configuration of units a and d, with the activity log on or off and their last dumps.
std::string ConfigFile(const std::string& logAll, const ConfigOverrides& lastDumps = {}) {
    ConfigOverrides keys = {{"UNITS_FOUND", "ad"}, {"LOG_ALL", logAll}};
    keys.insert(keys.end(), lastDumps.begin(), lastDumps.end());
    return ConfigFileText(keys);
}

using ActivityLogTest = CollectorTest;

TEST_F(ActivityLogTest, WithoutLogAllNoLogIsMadeAndACleanRunLeavesZero) {
    WriteTextFile("valdex4.ini", ConfigFile("0", {{"LAST_DUMP_TIME_A", "2004:05:12:17"}}));
    ASSERT_TRUE(makeCollector().start());
    collector->logText("a\r\n");
    exitRun();
    EXPECT_FALSE(FileExists("log.all"));
    // A run without errors still writes error.txt, with the single character 0 and no line end.
    EXPECT_EQ(ReadTextFile("error.txt"), "0");
}

TEST_F(ActivityLogTest, EachStartAppendsItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    clock.time = LocalTime(2005, 1, 1, 0, 3);
    ASSERT_TRUE(makeCollector().start());
    collector->logText("first run\r\n");
    // Ending the first run releases the lock on log.all, which the second start has to get.
    exitRun();
    clock.time = LocalTime(2005, 2, 1, 10, 20);
    ASSERT_TRUE(makeCollector().start());
    exitRun();
    // The banner gives the year and the day of the year: 1 February is day 31 + 1, written 032.
    // The second banner stands behind the first run's text, so a start does not truncate the file.
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "first run\r\n"
              "\r\n====================Program Started On:2005:032:10:20====================\r\n");
}

TEST_F(ActivityLogTest, LastDumpNoticesFollowTheBannerInLetterOrder) {
    // D is given before A, so the expected order cannot come from the order of these overrides.
    WriteTextFile("valdex4.ini", ConfigFile("1", {{"LAST_DUMP_TIME_D", "2004:06:01:08"},
                                                  {"LAST_DUMP_TIME_A", "2004:05:12:17"}}));
    clock.time = LocalTime(2005, 1, 1, 0, 3);
    ASSERT_TRUE(makeCollector().start());
    exitRun();
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:00:03====================\r\n"
              "//// Last Dump:2004:05:12:17\r\n"
              "//// Last Dump:2004:06:01:08\r\n");
}

// The configuration reads fine; only the log is missing, and the error file says so.
TEST_F(ActivityLogTest, LogHeldByAnotherProcessIsReportedAndTheRunGoesOn) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    WriteTextFile("log.all", "earlier\r\n");
    // A flock() lock belongs to the open file, not to the process, so a second descriptor in the
    // same process is enough to shut the collector out. Without O_CREAT the open needs an existing
    // file, which is why log.all is written first.
    const int holder = ::open("log.all", O_WRONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(makeCollector().start());
    collector->logText("not kept\r\n");
    EXPECT_EQ(collector->errorText(), "Failed to Open Log: log.all\r\n");
    // The call to unit a has gone out in spite of the missing log.
    EXPECT_EQ(serial.written, "a");
    exitRun();
    ::close(holder);
    EXPECT_EQ(ReadTextFile("log.all"), "earlier\r\n");
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Log: log.all\r\n");
}

TEST_F(ActivityLogTest, LogSwitchedOnDuringTheRunOpensWithItsBanner) {
    WriteTextFile("valdex4.ini", ConfigFile("0"));
    ASSERT_TRUE(makeCollector().start());
    collector->logText("before\r\n");
    clock.time = LocalTime(2005, 1, 1, 9, 15);
    // Starts from the settings in force and changes one value, so that the switch of the log is
    // the only difference applySettings() meets.
    ConfigValues chosen = collector->settings();
    chosen.logAll = true;
    collector->applySettings(chosen);
    collector->logText("after\r\n");
    exitRun();
    // The banner carries the time of the switch, 09:15, and the text logged before it is not added
    // later.
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:09:15====================\r\n"
              "after\r\n");
}

TEST_F(ActivityLogTest, LogSwitchedOffDuringTheRunStopsTheWrites) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    clock.time = LocalTime(2005, 1, 1, 9, 15);
    ASSERT_TRUE(makeCollector().start());
    collector->logText("kept\r\n");
    ConfigValues chosen = collector->settings();
    chosen.logAll = false;
    collector->applySettings(chosen);
    collector->logText("dropped\r\n");
    exitRun();
    // Text logged after the switch is missing, and no closing line marks the place.
    EXPECT_EQ(ReadTextFile("log.all"),
              "\r\n====================Program Started On:2005:001:09:15====================\r\n"
              "kept\r\n");
}

// With LOG_ALL=1 the log gets what the line carried, and the run's own notices.
TEST_F(ActivityLogTest, LogAllKeepsTheLineTrafficAndUnitErrors) {
    WriteTextFile("valdex4.ini", ConfigFile("1"));
    ASSERT_TRUE(makeCollector().start());
    unitFallsSilent('a');
    EXPECT_EQ(loggedAfterBanner(), "\r\na>!!!! a: NO ANSWER !!!!\r\n");
}

using ErrorFileTest = CollectorTest;

TEST_F(ErrorFileTest, PortFailureTextIsWrittenWithoutALineEndOverALongerFile) {
    WriteTextFile("error.txt", "an older and longer error text\r\n");
    WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", "COM3"}}));
    serial.openResult = kSerialOpenFailed;
    // start() returns true even when the port does not open, so the run exists and exitRun() can
    // write its error file.
    ASSERT_TRUE(makeCollector().start());
    exitRun();
    // The whole file is compared, so a rest of the longer old text or an added line end would both
    // show.
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Port: COM3");
}

// A port failure comes after the start's own reasons; it must not wipe them.
TEST_F(ErrorFileTest, PortFailureFollowsALogThatCouldNotBeOpened) {
    WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", "COM3"}, {"LOG_ALL", "1"}}));
    WriteTextFile("log.all", "");
    const int holder = ::open("log.all", O_WRONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    serial.openResult = kSerialOpenFailed;
    ASSERT_TRUE(makeCollector().start());
    exitRun();
    ::close(holder);
    // The log's message ends its line and the port's does not, so the two join without a blank
    // line between them.
    EXPECT_EQ(ReadTextFile("error.txt"),
              "Failed to Open Log: log.all\r\nFailed to Open Port: COM3");
}

TEST_F(ErrorFileTest, UnitErrorsOfTheRunAreWrittenInTheirOrder) {
    startWith({});
    unitFallsSilent('a');
    // The scan goes on past a, so c's silence is the later error and has to be the second line.
    ASSERT_NO_FATAL_FAILURE(scanTo('c'));
    unitFallsSilent('c');
    exitRun();
    EXPECT_EQ(ReadTextFile("error.txt"), "a: NO ANSWER\r\nc: NO ANSWER\r\n");
}

} // namespace
} // namespace valdex::test
