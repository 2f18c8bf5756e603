// Collect Now: a further poll run in the same window session. It closes the books of the run
// before it, counts each unit's hours from the last dump that run saved, and leaves error.txt and
// the exit status to the last run.
#include "collector_fixture.h"
#include "tests/archive/plain_db.h"
#include "tests/counts/dump_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace valdex::test {
namespace {

class CollectNowTest : public CollectorTest {
  protected:
    // The letters still to call go unanswered until the poll run ends.
    void finishRun() {
        for (int calls = 0; calls < 100 && collector->pollRun().running(); ++calls)
            responseTimer.fire();
        ASSERT_FALSE(collector->pollRun().running());
    }

    // A run that collected unit a at 12:00, two hours after its last dump.
    void collectAAtNoon() {
        clock.time = LocalTime(2006, 3, 1, 12, 0);
        ASSERT_NO_FATAL_FAILURE(startWith(
            {{"UNITS_FOUND", "a"}, {"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:10"}}));
        collectUnit('a', DumpText({{10, 5}, {11, 6}}));
        ASSERT_NO_FATAL_FAILURE(finishRun());
        ASSERT_EQ(collector->errorText(), "");
    }
};

// The unit holds one hour more an hour later: counted from the dump the first run saved, that is
// no gap. Counted from the last dump valdex4.ini had at start, it would be a gap of two hours.
TEST_F(CollectNowTest, CountsEachUnitFromTheDumpThePreviousRunSaved) {
    ASSERT_NO_FATAL_FAILURE(collectAAtNoon());
    clock.time = LocalTime(2006, 3, 1, 13, 0);

    ASSERT_TRUE(collector->collectNow());

    EXPECT_NE(ReadTextFile("valdex4.ini").find("LAST_DUMP_TIME_A=2006:03:01:12\r\n"),
              std::string::npos)
        << "the first run's records are written before the second begins";
    collectUnit('a', DumpText({{12, 7}}));
    ASSERT_NO_FATAL_FAILURE(finishRun());
    EXPECT_EQ(collector->errorText(), "");
    exitRun();
    EXPECT_EQ(ReadTextFile("error.txt"), "0");
    EXPECT_NE(ReadTextFile("valdex4.ini").find("LAST_DUMP_TIME_A=2006:03:01:13\r\n"),
              std::string::npos);
}

// Each run ends its own row in counts.sqlite, with its own units and error text.
TEST_F(CollectNowTest, EachRunHasItsOwnRowInTheArchive) {
    ASSERT_NO_FATAL_FAILURE(collectAAtNoon());
    clock.time = LocalTime(2006, 3, 1, 13, 0);
    ASSERT_TRUE(collector->collectNow());
    unitFallsSilent('a');
    ASSERT_NO_FATAL_FAILURE(finishRun());
    exitRun();

    PlainDb db("counts.sqlite");
    EXPECT_EQ(db.scalar("SELECT group_concat(units_found || '|' || error_text, '/') FROM "
                        "(SELECT * FROM runs ORDER BY id)")
                  .toString()
                  .toStdString(),
              "a|0/a|a: NO ANSWER\r\n");
    EXPECT_EQ(db.scalar("SELECT group_concat(result, '/') FROM (SELECT * FROM run_units "
                        "WHERE unit = 'a' ORDER BY run_id)")
                  .toString()
                  .toStdString(),
              "saved/no_answer");
}

// A unit the previous run did not find is not reported missing again, as after a fresh start.
TEST_F(CollectNowTest, ComparesTheUnitsWithThoseOfThePreviousRun) {
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(startWith(
        {{"UNITS_FOUND", "ab"}, {"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:11"}}));
    collectUnit('a', DumpText({{11, 5}}));
    ASSERT_NO_FATAL_FAILURE(finishRun());
    ASSERT_EQ(collector->errorText(), "Some Units Couldn't Be Found\r\n");
    ASSERT_EQ(collector->outcome(), RunOutcome::UnitNotCollected);

    clock.time += 3600;
    ASSERT_TRUE(collector->collectNow());
    collectUnit('a', DumpText({{12, 6}}));
    ASSERT_NO_FATAL_FAILURE(finishRun());

    EXPECT_EQ(collector->errorText(), "");
    EXPECT_EQ(events.starting("run ").size(), 2U) << "the first run's summary and letters only";
    EXPECT_EQ(collector->outcome(), RunOutcome::Collected);
}

// Unit a, last collected at 11:00, is called at 12:00 and again at 13:00; each time it gives no
// answer or sends the hours since the dump last saved.
struct LastRunRow {
    const char* name;
    std::string dumps[2]; // empty: the unit gives no answer
    std::string errorFile;
    bool notCollected;
};

void PrintTo(const LastRunRow& row, std::ostream* out) {
    *out << row.name;
}

class LastRunTest : public CollectNowTest, public ::testing::WithParamInterface<LastRunRow> {};

// error.txt is rewritten at exit with the last run's lines, and the exit status follows that run.
TEST_P(LastRunTest, DecidesTheErrorFileAndTheStatus) {
    const LastRunRow& row = GetParam();
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    ASSERT_NO_FATAL_FAILURE(
        startWith({{"UNITS_FOUND", "a"}, {"BOX_VER", "1"}, {"LAST_DUMP_TIME_A", "2006:03:01:11"}}));
    for (std::size_t run = 0; run < 2; ++run) {
        if (run == 1) {
            clock.time += 3600;
            ASSERT_TRUE(collector->collectNow());
        }
        if (row.dumps[run].empty())
            unitFallsSilent('a');
        else
            collectUnit('a', row.dumps[run]);
        ASSERT_NO_FATAL_FAILURE(finishRun());
    }

    EXPECT_EQ(collector->outcome(),
              row.notCollected ? RunOutcome::UnitNotCollected : RunOutcome::Collected);
    exitRun();
    EXPECT_EQ(ReadTextFile("error.txt"), row.errorFile);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LastRunTest,
    ::testing::Values(
        LastRunRow{"FailedThenCollected", {"", DumpText({{11, 5}, {12, 6}})}, "0", false},
        LastRunRow{"CollectedThenFailed", {DumpText({{11, 5}}), ""}, "a: NO ANSWER\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectNowTest, OpensThePortThatFailedAtStart) {
    serial.openResult = kSerialOpenFailed;
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    ASSERT_EQ(collector->outcome(), RunOutcome::PortFailed);
    serial.openResult = kSerialOk;
    events.events.clear();

    ASSERT_TRUE(collector->collectNow());

    EXPECT_EQ(serial.openCalls, (std::vector<std::string>{"COM1", "COM1"}));
    EXPECT_EQ(serial.written, "a");
    EXPECT_NE(collector->outcome(), RunOutcome::PortFailed);
    EXPECT_EQ(collector->errorText(), "");
    EXPECT_EQ(events.events, (std::vector<std::string>{"status Scanning: a", "progress 0"}));
}

TEST_F(CollectNowTest, APortThatStillFailsIsReportedOnceMore) {
    serial.openResult = kSerialOpenFailed;
    serial.openError = "no such device: /dev/ttyS0";
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    events.events.clear();

    EXPECT_FALSE(collector->collectNow());

    EXPECT_EQ(events.events, (std::vector<std::string>{
                                 "status Port COM1 failed: no such device: /dev/ttyS0",
                                 "box error Failed to Open Port: COM1 [no such device: /dev/ttyS0]",
                                 "ended port-failed"}));
    EXPECT_EQ(collector->outcome(), RunOutcome::PortFailed);
    exitRun();
    EXPECT_EQ(ReadTextFile("error.txt"), "Failed to Open Port: COM1") << "once, not twice";
}

// A run or a loopback test holds the line; the operator is told why nothing starts.
TEST_F(CollectNowTest, IsRefusedWhileARunIsGoing) {
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    events.events.clear();

    EXPECT_FALSE(collector->collectNow());

    EXPECT_EQ(events.events,
              std::vector<std::string>{"box warning Cannot Collect Now [a poll run or a loopback "
                                       "test is going; wait until the status line says Ready]"});
    EXPECT_EQ(serial.written, "a");
    EXPECT_EQ(collector->pollRun().unit(), 'a');
}

// The log is still missing in the new run, so its error text says so again.
TEST_F(CollectNowTest, ALogThatCouldNotBeOpenedStaysInTheNewRunsErrorText) {
    WriteTextFile("log.all", "");
    const int holder = ::open("log.all", O_WRONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_NO_FATAL_FAILURE(startWith({{"LOG_ALL", "1"}}));
    ASSERT_NO_FATAL_FAILURE(finishRun());

    ASSERT_TRUE(collector->collectNow());

    EXPECT_EQ(collector->errorText(), "Failed to Open Log: log.all\r\n");
    ::close(holder);
}

} // namespace
} // namespace valdex::test
