/*
 * Covers the two ends of a run. start() reads valdex4.ini, opens and sets up the port and calls
 * the first unit; an unreadable configuration makes it return false, while a port failure lets it
 * return true and becomes the run's outcome. finish() closes the port, releases the log, writes
 * error.txt and the run records, and returns the outcome. The port, clock and timers are fakes, so
 * a test sets their results before the start and fires the timers by hand. A collector destroyed
 * without finish() writes neither file.
 */
#include "collector_fixture.h"
#include "tests/counts/dump_text.h"

#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace valdex::test {
namespace {

using StartTest = CollectorTest;

TEST_F(StartTest, OpensTheConfiguredLineAndCallsUnitA) {
    // The values differ from the fixture's usual COM1 line of 9600 baud, 8 data bits, no parity,
    // one stop bit and no handshaking, so a key that was not read would show.
    WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", "COM2"},
                                                 {"BAUD", "19200"},
                                                 {"DATA_BITS", "7"},
                                                 {"PARITY", "2"},
                                                 {"STOP_BITS", "2"},
                                                 {"HANDSHAKING", "1"}}));
    EXPECT_TRUE(makeCollector().start());
    EXPECT_EQ(serial.openCalls, std::vector<std::string>{"COM2"});
    EXPECT_EQ(serial.lastLine, (FakeSerialPort::Line{19200, 7, Parity::Even, StopBits::Two}));
    EXPECT_EQ(serial.lastHandshaking, Handshaking::Hardware);
    // The call goes out from start() itself; no timer has been fired yet.
    EXPECT_EQ(serial.written, "a");
    EXPECT_NE(collector->outcome(), RunOutcome::PortFailed);
    EXPECT_TRUE(events.starting("box ").empty());
}

struct UnreadableCase {
    const char* name;
    // Tells a missing file from one that is there but has a key without a value.
    bool fileExists;
    const char* reason; // beside the message
};

void PrintTo(const UnreadableCase& row, std::ostream* out) {
    *out << row.name;
}

class UnreadableConfigTest : public CollectorTest,
                             public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableConfigTest, StartFailsWithAMessageAndLeavesThePortAlone) {
    if (GetParam().fileExists)
        WriteTextFile("valdex4.ini", ConfigFileText({{"AUTO_EXIT_INT", ""}}));
    EXPECT_FALSE(makeCollector().start());
    // The whole event list is compared, so no status line and no request to quit may come with the
    // box.
    EXPECT_EQ(events.events, std::vector<std::string>{"box error Error Reading valdex4.ini [" +
                                                      std::string(GetParam().reason) + "]"});
    EXPECT_TRUE(serial.openCalls.empty());
    // With no port open and no timer running, nothing is left that could carry the run on after
    // the failed start.
    EXPECT_FALSE(anyTimerRuns());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableConfigTest,
    ::testing::Values(UnreadableCase{"NoFile", false, "valdex4.ini: No such file or directory"},
                      UnreadableCase{"KeyWithoutValue", true,
                                     "valdex4.ini: AUTO_EXIT_INT is missing or "
                                     "has no value"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PortFailureCase {
    const char* name;
    // In each row exactly one of the three results is a failure; 0 stands for success.
    int openResult;
    int setLineResult;
    int setHandshakingResult;
    // Empty for an operator's run; "1" and "2" both make it an unattended one.
    const char* arg2;
    std::vector<std::string> events;
};

void PrintTo(const PortFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class PortFailureTest : public CollectorTest,
                        public ::testing::WithParamInterface<PortFailureCase> {};

// An unattended run asks to quit before its message, so the message cannot hold it; the
// operator's run keeps its window for the settings.
TEST_P(PortFailureTest, IsReportedInItsOrderAndWrittenToTheErrorFile) {
    const PortFailureCase& row = GetParam();
    // The results have to be in place before start(), which opens the port and sets it up in one
    // call.
    serial.openResult = row.openResult;
    serial.setLineResult = row.setLineResult;
    serial.setHandshakingResult = row.setHandshakingResult;
    serial.openError = "the system's reason";
    WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", "COM4"}}));

    // A failed port is not a failed start: the result is true, and the failure is found in the
    // outcome, the events and the error text.
    EXPECT_TRUE(makeCollector(row.arg2).start());

    EXPECT_EQ(events.events, row.events);
    EXPECT_EQ(collector->outcome(), RunOutcome::PortFailed);
    // The error text leaves out the system's reason, which only the status line and the box show.
    // It speaks of opening the port even when the line or the handshaking was refused.
    EXPECT_EQ(collector->errorText(), "Failed to Open Port: COM4");
    // No unit is called on a port that failed.
    EXPECT_EQ(serial.written, "");
    exitRun();
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Port: COM4");
}

// The status line names the port and the reason, so the window does not look idle for nothing.
const char kFailedStatus[] = "status Port COM4 failed: the system's reason";
const char kFailedBox[] = "box error Failed to Open Port: COM4 [the system's reason]";
// Order matters, as the lists are compared element by element: the status line comes first and the
// end of the run last.
const std::vector<std::string> kManualFailure = {kFailedStatus, kFailedBox, "ended port-failed"};
const std::vector<std::string> kAutomaticFailure = {kFailedStatus, "quit", kFailedBox,
                                                    "ended port-failed"};

// Opening, line and handshaking each fail in at least one row, and the events depend only on
// whether the run is attended, not on the step that failed.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortFailureTest,
    ::testing::Values(
        PortFailureCase{"OpenRefusedManual", kSerialOpenFailed, 0, 0, "", kManualFailure},
        PortFailureCase{"OpenRefusedAutomatic", kSerialOpenFailed, 0, 0, "1", kAutomaticFailure},
        PortFailureCase{"LineRefusedManual", 0, kSerialBadSetting, 0, "", kManualFailure},
        PortFailureCase{"LineRefusedAutomatic", 0, kSerialBadSetting, 0, "2", kAutomaticFailure},
        PortFailureCase{"HandshakingRefusedAutomatic", 0, 0, kSerialRefused, "1",
                        kAutomaticFailure}),
    [](const auto& info) { return std::string(info.param.name); });

struct AutoExitCase {
    const char* name;
    const char* autoExit;
    const char* minutes;
    int periodMs; // -1: no timer
};

void PrintTo(const AutoExitCase& row, std::ostream* out) {
    *out << row.name;
}

class AutoExitTest : public CollectorTest, public ::testing::WithParamInterface<AutoExitCase> {};

TEST_P(AutoExitTest, TimerRunsOnlyWhenSwitchedOn) {
    startWith({{"AUTO_EXIT", GetParam().autoExit}, {"AUTO_EXIT_INT", GetParam().minutes}});
    // Leaves before the period check, since a timer that was not started has no period worth
    // comparing.
    if (GetParam().periodMs < 0) {
        EXPECT_FALSE(autoExitTimer.isActive());
        return;
    }
    ASSERT_TRUE(autoExitTimer.isActive());
    EXPECT_EQ(autoExitTimer.period, GetParam().periodMs);
}

// Minutes become milliseconds, so 30 gives 1,800,000. 99999 minutes would be 5,999,940,000, more
// than the 2,147,483,647 of a 32-bit int, so the period is held at INT_MAX; 35791 minutes is the
// most that fits without the clamp.
INSTANTIATE_TEST_SUITE_P(Rows, AutoExitTest,
                         ::testing::Values(AutoExitCase{"Off", "0", "30", -1},
                                           AutoExitCase{"HalfAnHour", "1", "30", 30 * 60000},
                                           AutoExitCase{"OneMinute", "1", "1", 60000},
                                           AutoExitCase{"BeyondTheLongestPeriodIsClamped", "1",
                                                        "99999", INT_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, AutoExitTimerAsksToQuitAndLeavesTheLineAlone) {
    startWith({{"AUTO_EXIT", "1"}});
    // Drops the start's events, so that the request to quit has to stand alone.
    events.events.clear();
    // The timer only asks for the end. It sends nothing, so the line still holds just the first
    // call to unit a.
    autoExitTimer.fire();
    EXPECT_EQ(events.events, std::vector<std::string>{"quit"});
    EXPECT_EQ(serial.written, "a");
}

// The operator who is not there to pick another port still gets the program ended.
TEST_F(StartTest, AutoExitTimerRunsAfterAPortFailure) {
    // Has to come before startWith(), which opens the port.
    serial.openResult = kSerialOpenFailed;
    startWith({{"AUTO_EXIT", "1"}});
    EXPECT_TRUE(autoExitTimer.isActive());
}

using ExitTest = CollectorTest;

TEST_F(ExitTest, ClosesThePort) {
    startWith({});
    // Without this check the test would also pass on a port that was never opened.
    ASSERT_TRUE(serial.opened);
    exitRun();
    EXPECT_FALSE(serial.opened);
}

TEST_F(ExitTest, ReleasesTheLog) {
    startWith({{"LOG_ALL", "1"}});
    // A second descriptor competes with the collector's lock even inside one process, because
    // flock() locks belong to the open file. The first attempt fails while the run holds the log,
    // and the second succeeds after exitRun().
    const int other = ::open("log.all", O_WRONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    exitRun();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

// error.txt and the run records after a run that found units a and c: a's dump was saved, c fell
// silent.
TEST_F(ExitTest, WritesTheErrorFileAndTheRunRecords) {
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    // The stored b is there to be replaced: the record written at the end lists the units found in
    // this run, a and c.
    startWith({{"UNITS_FOUND", "b"}, {"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:10"}});
    collectUnit('a', DumpText({{10, 5}, {11, 6}}));
    ASSERT_NO_FATAL_FAILURE(scanTo('c'));
    // c was found before it fell silent, so it stays in UNITS_FOUND, but it gets an error line and
    // no last-dump record.
    unitFallsSilent('c');
    exitRun();

    EXPECT_EQ(ReadTextFile("error.txt"), "c: NO ANSWER\r\n");
    // Unit a moves from hour 10 to the clock's hour 12. LAST_DUMP_AT_A keeps the full moment with
    // its offset from UTC, so the expected +00:00 holds only where local time has no offset.
    EXPECT_EQ(ReadTextFile("valdex4.ini"),
              ConfigFileText({{"UNITS_FOUND", "ac"},
                              {"BOX_VER", "1"},
                              {"LAST_DUMP_TIME_A", "2006:03:01:12"},
                              {"LAST_DUMP_AT_A", "2006-03-01T12:00:00+00:00"}}));
}

// What finish() returns is what the exit status is made of.
struct FinishRow {
    const char* name;
    bool portFails;
    bool unitASilent;
    RunOutcome outcome;
};

void PrintTo(const FinishRow& row, std::ostream* out) {
    *out << row.name;
}

class FinishTest : public CollectorTest, public ::testing::WithParamInterface<FinishRow> {};

TEST_P(FinishTest, ReturnsWhatTheRunCameTo) {
    const FinishRow& row = GetParam();
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    if (row.portFails)
        serial.openResult = kSerialOpenFailed;
    // A last dump at 11 and a clock at 12 leave one hour due, which the single entry for 11 fills.
    startWith({{"UNITS_FOUND", "a"}, {"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:11"}});
    // With a failed port neither helper runs, because there is no call to a unit that could be
    // answered or left open.
    if (row.unitASilent)
        unitFallsSilent('a');
    else if (!row.portFails)
        collectUnit('a', DumpText({{11, 5}}));
    // Firing the response timer lets the remaining calls run out unanswered until the run is over.
    // The limit of 100 keeps a run that never ends from hanging the test.
    for (int calls = 0; calls < 100 && collector->pollRun().running(); ++calls)
        responseTimer.fire();

    EXPECT_EQ(collector->finish(), row.outcome);
}

// Letters that do not answer the rest of the scan leave the first row at Collected; a silent unit
// a turns it into UnitNotCollected.
INSTANTIATE_TEST_SUITE_P(
    Rows, FinishTest,
    ::testing::Values(FinishRow{"EveryUnitCollected", false, false, RunOutcome::Collected},
                      FinishRow{"UnitGaveNoAnswer", false, true, RunOutcome::UnitNotCollected},
                      FinishRow{"PortFailed", true, false, RunOutcome::PortFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's close and a close request may both end the run: the files are written once.
TEST_F(ExitTest, ASecondFinishRepeatsNothing) {
    startWith({});
    collector->finish();
    // Replaces the text between the two calls, so a second write of error.txt would show.
    WriteTextFile("error.txt", "left by the operator");

    collector->finish();

    EXPECT_EQ(ReadTextFile("error.txt"), "left by the operator");
}

// Only finish() writes the run's end: a collector that goes without it (a start that could not
// read its configuration ends so) leaves error.txt and valdex4.ini as they were.
TEST_F(ExitTest, ACollectorThatGoesWithoutFinishWritesNothing) {
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    startWith({{"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:11"}});
    // Read before the collection, so that a change made by the dump itself would show as well.
    const std::string config = ReadTextFile("valdex4.ini");
    collectUnit('a', DumpText({{11, 5}}));

    // Destroys the collector after a complete dump. The new last-dump time has not been written
    // yet and goes with it, so valdex4.ini still gives hour 11.
    collector.reset();

    EXPECT_FALSE(FileExists("error.txt"));
    EXPECT_EQ(ReadTextFile("valdex4.ini"), config);
    EXPECT_TRUE(serial.opened) << "the port is its owner's to close";
}

} // namespace
} // namespace valdex::test
