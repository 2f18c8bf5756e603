/*
 * Runs valdex4 unattended against the simulator and checks which calls it made, what it stored and
 * how it reported the outcome. A test describes the units in a scenario and the previous run in
 * valdex4.ini, runs the program to its end and then reads the call counts and the files. The
 * simulator is stopped before its counts are read. Tests in which the hours must fit the recorded
 * times skip the shared helpers and give the simulator and valdex4 the same fixed start time.
 */
#include "harness.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace valdex::e2e {
namespace {

// Generous, because repeated calls and silent units make a run wait; a run that reaches it is
// killed and fails.
constexpr milliseconds kRunLimit{90000};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// valdex4 started unattended in a scratch folder against the simulator.
class PollRunE2eTest : public ::testing::Test {
  protected:
    // The simulator must start first, since the configuration needs its slave path. A failed
    // ASSERT returns from this helper only, and the test body carries on.
    void startUnits(const std::string& scenario, const IniValues& ini = {}) {
        ASSERT_TRUE(sim.Start(scenario)) << sim.Log();
        ASSERT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(), ini));
    }

    // status: 1 when a unit is not collected.
    ProcessResult runValdex4(std::vector<std::string> args = {"x", "1"}, int status = 0) {
        ProcessResult result = RunProcess(Valdex4Spec(folder.path(), std::move(args)), kRunLimit);
        EXPECT_FALSE(result.timedOut) << "valdex4 did not quit after its run";
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, status) << result.stderrText;
        return result;
    }

    std::string file(const std::string& name) const { return ReadFile(folder.File(name)); }

    // Destroyed after the simulator, as members go in reverse order.
    ScratchFolder folder;
    Doorsim sim;
};

// Units a, b and d answer, and each gets one clock setting and one dump: T and D are counted three
// times in total, A not at all. The letters c and p are called once although no unit answers to
// them.
TEST_F(PollRunE2eTest, RunFindsSetsDumpsAndRecordsTheUnits) {
    startUnits("unit a hours=5\nunit b hours=5 power-out=3\nunit d hours=5 offset=7\n",
               {{"UNITS_FOUND", "abd"}});
    runValdex4();
    // Stop is true only when the simulator was still running and then exited with status 0, so
    // this also shows that it survived the run.
    ASSERT_TRUE(sim.Stop());

    std::map<char, int> calls = sim.Calls();
    EXPECT_EQ(calls['a'], 1);
    EXPECT_EQ(calls['c'], 1);
    EXPECT_EQ(calls['p'], 1);
    EXPECT_EQ(calls['T'], 3);
    EXPECT_EQ(calls['D'], 3);
    EXPECT_EQ(calls['A'], 0);
    for (const char* name : {"a.txt", "b.txt", "d.txt"}) {
        const std::string data = file(name);
        // A full hour followed by a tab marks a data line, so the file holds records and not just
        // headers.
        EXPECT_TRUE(Contains(data, ":00\t")) << name << ":\n" << data;
        EXPECT_EQ(data.find('>'), std::string::npos) << "a corrected file holds no prompt";
    }
    // The letter c was called, but no unit answered, so no file may appear for it.
    EXPECT_FALSE(FileExists(folder.File("c.txt")));

    const std::string ini = file("valdex4.ini");
    EXPECT_TRUE(Contains(ini, "UNITS_FOUND=abd\r\n"));
    for (const char* key : {"LAST_DUMP_TIME_A=", "LAST_DUMP_TIME_B=", "LAST_DUMP_TIME_D="})
        EXPECT_TRUE(Contains(ini, key)) << ini;
    EXPECT_TRUE(Contains(file("log.all"), "--- DATA AFTER CORRECTION ---\r\n"));
}

// One word keeps the window open for manual work after the run. Without a display there is no
// window and nobody to work in it, so the run ends after its poll run, AUTO_EXIT or not, and says
// why on standard error.
TEST_F(PollRunE2eTest, OneWordWithoutADisplayEndsAfterItsRun) {
    // AUTO_EXIT=0 asks the program to stay open; without a display it has to end anyway, or
    // runValdex4 reports the time-out.
    startUnits("unit a hours=3\n", {{"UNITS_FOUND", "a"}, {"AUTO_EXIT", "0"}});
    const ProcessResult run = runValdex4({"once"});
    ASSERT_TRUE(sim.Stop());

    EXPECT_TRUE(Contains(run.stderrText, "valdex4: no display, so the run ends after its poll run"))
        << run.stderrText;
    EXPECT_EQ(sim.Calls()['D'], 1);
    EXPECT_TRUE(Contains(file("a.txt"), ":00\t"));
}

// With "2" as the second word the dump is asked for with A in place of D, and the text is stored
// without correction.
TEST_F(PollRunE2eTest, SecondWordTwoStoresTheDumpAsReceived) {
    startUnits("unit a hours=3\n", {{"UNITS_FOUND", "a"}});
    runValdex4({"x", "2"});
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(sim.Calls()['A'], 1);
    EXPECT_EQ(sim.Calls()['D'], 0);
    const std::string data = file("a.txt");
    // Calling back() on an empty string is undefined, so the test must stop here if nothing was
    // stored.
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '>') << "the raw text keeps the unit's prompt";
    // The log must hold the same bytes as the file, with nothing between them and the end marker.
    EXPECT_TRUE(Contains(file("log.all"),
                         "--- DATA AFTER CORRECTION ---\r\n" + data + "--- End Of Data ---\r\n"));
}

// UNITS_FOUND=cp makes c and p known letters. The silent c is called four times, the unknown b
// once; p is known too but comes last and is called once. With no unit found, the exit code is 1.
TEST_F(PollRunE2eTest, KnownSilentLettersAreCalledFourTimesOthersOnce) {
    startUnits("unit c silent\n", {{"UNITS_FOUND", "cp"}});
    runValdex4({"x", "1"}, 1);
    ASSERT_TRUE(sim.Stop());

    std::map<char, int> calls = sim.Calls();
    EXPECT_EQ(calls['c'], 4);
    EXPECT_EQ(calls['b'], 1);
    EXPECT_EQ(calls['p'], 1) << "the first time-out after p ends the run";
    EXPECT_EQ(file("error.txt"), "No Units Found\r\n");
}

// Parts that come 100 ms apart are two answers: an echo split so is not one, while noise sent
// before an echo does not hide it.
TEST_F(PollRunE2eTest, EchoSplitByAPauseIsNotRecognisedAndNoiseBeforeAnEchoIsHarmless) {
    // All three are known letters. Unit a never gives a whole echo, so it uses up its four calls
    // and counts as not found, which makes the exit code 1; b is recognised at its first call
    // despite the noise.
    startUnits("unit a split-echo hours=2\nunit b noise hours=2\nunit c hours=2\n",
               {{"UNITS_FOUND", "abc"}});
    runValdex4({"x", "1"}, 1);
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(sim.Calls()['a'], 4);
    EXPECT_FALSE(FileExists(folder.File("a.txt")));
    EXPECT_TRUE(FileExists(folder.File("c.txt")));
    EXPECT_EQ(sim.Calls()['b'], 1);
    EXPECT_TRUE(FileExists(folder.File("b.txt")));
    // Unit a drops out of the list because it was not recognised in this run.
    EXPECT_TRUE(Contains(file("valdex4.ini"), "UNITS_FOUND=bc\r\n"));
}

struct SilenceCase {
    const char* fault;
};

// Each case adds one fault word to unit a and leaves b and c healthy, so the checks are the same
// wherever the silence begins.
class UnitFallsSilentTest : public PollRunE2eTest,
                            public ::testing::WithParamInterface<SilenceCase> {};

// A unit that stops answering during its clock or dump is given up: the units after it are
// still collected, the error file names it, and its hours wait on the unit for the next run.
TEST_P(UnitFallsSilentTest, IsSkippedAndTheUnitsAfterItAreCollected) {
    // A fixed date, and b and c last collected three hours before, so neither shows a gap.
    ASSERT_TRUE(sim.Start("clock-start 2006-04-11 12:30:00\nunit a hours=3 " +
                          std::string(GetParam().fault) + "\nunit b hours=3\nunit c hours=3\n"))
        << sim.Log();
    // The time of a lies far back, so any change to it would show. For b and c, 09 to 12 is three
    // hours, the number the simulator holds for them.
    ASSERT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(),
                                {{"UNITS_FOUND", "abc"},
                                 {"LAST_DUMP_TIME_A", "2005:01:01:00"},
                                 {"LAST_DUMP_TIME_B", "2006:04:11:09"},
                                 {"LAST_DUMP_TIME_C", "2006:04:11:09"}}));
    ProcessSpec launch = Valdex4Spec(folder.path(), {"x", "1"});
    // The same moment as the simulator's clock-start, so that the two clocks agree on which hours
    // are due.
    launch.fakeTime = "2006-04-11 12:30:00";
    const ProcessResult result = RunProcess(launch, kRunLimit);
    EXPECT_FALSE(result.timedOut);
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.stderrText, "valdex4: unit a: NO ANSWER\n")) << result.stderrText;
    // The units after a were still called, and c answered the first time.
    EXPECT_EQ(sim.Calls()['c'], 1);
    EXPECT_EQ(file("error.txt"), "a: NO ANSWER\r\n");
    EXPECT_TRUE(Contains(file("log.all"), "!!!! a: NO ANSWER !!!!\r\n"));
    EXPECT_FALSE(FileExists(folder.File("a.txt")));
    EXPECT_TRUE(FileExists(folder.File("b.txt")));
    EXPECT_TRUE(FileExists(folder.File("c.txt")));
    const std::string ini = file("valdex4.ini");
    // Unit a did echo its letter before falling silent, so it stays in the list, unlike a unit
    // that was never recognised.
    EXPECT_TRUE(Contains(ini, "UNITS_FOUND=abc\r\n")) << ini;
    EXPECT_TRUE(Contains(ini, "LAST_DUMP_TIME_A=2005:01:01:00\r\n")) << ini;
    // The last full hour before 12:30 is recorded for a collected unit; the line for a above must
    // keep its old value.
    EXPECT_TRUE(Contains(ini, "LAST_DUMP_TIME_C=2006:04:11:12\r\n")) << ini;
}

INSTANTIATE_TEST_SUITE_P(Faults, UnitFallsSilentTest,
                         ::testing::Values(SilenceCase{"mute-after-t"},
                                           SilenceCase{"mute-after-time"},
                                           SilenceCase{"no-clock-prompt"},
                                           SilenceCase{"mute-mid-dump"},
                                           SilenceCase{"no-dump-prompt"}));

// One difference between the units the previous run found, always abc, and those the simulator
// plays now.
struct SummaryCase {
    const char* units; // letters the simulator plays
    const char* errorFile;
    int status; // 1 when a known unit was not found, or none at all
};

class UnitsSummaryE2eTest : public PollRunE2eTest,
                            public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(UnitsSummaryE2eTest, ReportsTheDifferenceToThePreviousRun) {
    // A fixed date, and each unit last collected an hour before, so no unit shows a gap.
    std::string scenario = "clock-start 2006-04-11 12:30:00\n";
    // The known units are the same in each case; what varies is the scenario built below.
    IniValues ini = {{"UNITS_FOUND", "abc"}, {"LOG_ALL", "1"}};
    // Gives each played letter its scenario line and its own last-dump key. An empty string adds
    // nothing and leaves a scenario without units.
    for (const char* letter = GetParam().units; *letter; ++letter) {
        scenario += std::string("unit ") + *letter + " hours=1\n";
        // Turns the letter into upper case: 'd' - 'a' + 'A' is 'D'. The sum is an int and has to
        // become a char again before it can be appended.
        ini.emplace_back(std::string("LAST_DUMP_TIME_") + static_cast<char>(*letter - 'a' + 'A'),
                         "2006:04:11:11");
    }
    ASSERT_TRUE(sim.Start(scenario)) << sim.Log();
    ASSERT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(), ini));
    ProcessSpec launch = Valdex4Spec(folder.path(), {"x", "1"});
    launch.fakeTime = "2006-04-11 12:30:00";
    const ProcessResult run = RunProcess(launch, kRunLimit);
    EXPECT_FALSE(run.timedOut);
    ASSERT_TRUE(sim.Stop());

    const std::string expected = GetParam().errorFile;
    EXPECT_EQ(file("error.txt"), expected) << "exit code " << run.exitCode << ", signal "
                                           << run.signal << ", stderr: " << run.stderrText;
    EXPECT_EQ(run.exitCode, GetParam().status) << run.stderrText;
    // "0" stands for no difference, and for it no log line is looked for.
    if (expected != "0") {
        EXPECT_TRUE(Contains(file("log.all"), "//// " + expected));
    }
}

// Against abc: "ab" lacks c; "abd" lacks c and adds d, which counts as a change; "abcd" only adds
// d and still exits with 0; the empty string finds nothing; "abc" is unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, UnitsSummaryE2eTest,
                         ::testing::Values(SummaryCase{"ab", "Some Units Couldn't Be Found\r\n", 1},
                                           SummaryCase{"abd", "Units ID Changed\r\n", 1},
                                           SummaryCase{"abcd", "New Units Found\r\n", 0},
                                           SummaryCase{"", "No Units Found\r\n", 1},
                                           SummaryCase{"abc", "0", 0}));

TEST_F(PollRunE2eTest, VanishedDeviceMidDumpEndsTheRunWithoutSpinning) {
    // Forty hours make the dump long enough for the line to vanish in the middle of it. Stop is
    // not called here, because the simulator hangs up by itself.
    startUnits("unit a hours=40 hang-up\n", {{"UNITS_FOUND", "a"}});
    const ProcessResult result = runValdex4({"x", "1"}, 1);

    // CPU time is checked and not wall time: waiting is fine, while reading a dead device in a
    // tight loop would add up quickly.
    EXPECT_LT(result.cpuSeconds, 5.0) << "valdex4 must not spin on a vanished device";
    EXPECT_TRUE(Contains(file("error.txt"), "Serial port lost: " + sim.slavePath() + "\r\n"))
        << file("error.txt");
    // An error repeated at each failed read would soon pass this size.
    EXPECT_LT(result.stderrText.size(), 4096U) << "no flood of errors";
    EXPECT_TRUE(Contains(result.stderrText, "valdex4: Serial port lost: " + sim.slavePath() + "\n"))
        << result.stderrText;
}

// In 2006 the 11th of April is day 31 + 28 + 31 + 11 = 101 of the year, the first day but one with
// a three-digit number.
TEST_F(PollRunE2eTest, DayOneHundredAndOneIsCollectedLikeAnyOther) {
    ASSERT_TRUE(sim.Start("clock-start 2006-04-11 12:00:00\nunit a hours=3\n")) << sim.Log();
    ASSERT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(),
                                {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", "2006:04:11:09"}}));
    ProcessSpec launch = Valdex4Spec(folder.path(), {"x", "1"});
    // Exactly on the hour, so 12 itself is the last full hour and 09 to 12 again makes three.
    launch.fakeTime = "2006-04-11 12:00:00";
    const ProcessResult result = RunProcess(launch, kRunLimit);
    ASSERT_TRUE(sim.Stop());

    EXPECT_FALSE(result.timedOut) << "the run must end and the program quit on day 101";
    EXPECT_EQ(sim.Calls()['D'], 1);
    EXPECT_TRUE(Contains(file("valdex4.ini"), "LAST_DUMP_TIME_A=2006:04:11:12\r\n"))
        << file("valdex4.ini");
    EXPECT_EQ(file("error.txt"), "0");
}

} // namespace
} // namespace valdex::e2e
