// The harness's own promises that the end-to-end tests lean on: the valdex4.ini it writes, and
// how it runs, times out and measures a child process.
#include "tests/e2e/harness.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace valdex::e2e {
namespace {

using namespace std::chrono_literals;

// BOX_VER is among the defaults and must change where it stands, while LAST_DUMP_TIME_A is not and
// must land just before the #END line.
TEST(Valdex4Ini, OverridesReplaceDefaultsAndNewKeysGoBeforeEnd) {
    const std::string text =
        Valdex4IniText("/dev/pts/9", {{"BOX_VER", "2"}, {"LAST_DUMP_TIME_A", "2004:05:12:17"}});

    EXPECT_EQ(text.rfind("PORT=/dev/pts/9\r\nBAUD=9600\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nBOX_VER=2\r\nAUTO_EXIT=0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("BOX_VER=1"), std::string::npos);
    EXPECT_NE(text.find("\r\nAUTO_EXIT_INT=30\r\nLAST_DUMP_TIME_A=2004:05:12:17\r\n#END\r\n"),
              std::string::npos);
    // Each line feed must have a carriage return in front of it, wherever the line came from.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_EQ(text[at - 1], '\r') << "line end at " << at;
}

ProcessSpec Command(std::string program, std::vector<std::string> args = {}) {
    ProcessSpec launch;
    launch.program = std::move(program);
    launch.args = std::move(args);
    return launch;
}

ProcessSpec Shell(const std::string& script) {
    return Command("sh", {"-c", script});
}

// One script exercises the working folder, the added variable, both output streams and a non-zero
// exit code.
TEST(RunProcess, CapturesOutputAndStatusInTheGivenFolderAndEnvironment) {
    ScratchFolder folder;
    ProcessSpec launch = Shell("pwd; echo \"$E2E_PROBE\" >&2; exit 3");
    launch.workDir = folder.path();
    launch.env = {{"E2E_PROBE", "probe value"}};

    const ProcessResult result = RunProcess(launch, 10s);

    ASSERT_TRUE(result.started) << result.startError;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdoutText, folder.path() + "\n");
    EXPECT_EQ(result.stderrText, "probe value\n");
    EXPECT_FALSE(result.timedOut);
}

// The fork itself succeeds, so this is not a start error: the child reports the failed exec
// through its exit code.
TEST(RunProcess, AProgramThatCannotRunExitsWith127) {
    const ProcessResult result = RunProcess(Command("/nonexistent/program"), 10s);

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 127);
}

// A zombie counts as gone: the killed grandchild can stay in /proc until its new parent reaps it.
// A missing or empty stat file leaves no ")" to find and counts as gone too.
bool ProcessGone(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || stat.compare(nameEnd, 3, ") Z") == 0;
}

// The shell prints the number of its background sleep and waits, so both are alive at 500 ms.
// Killing the shell alone would leave the sleep running for a minute.
TEST(RunProcess, ATimeOutKillsTheWholeProcessGroup) {
    const ProcessResult result = RunProcess(Shell("sleep 60 & echo $!; wait"), 500ms);

    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    const pid_t grandchild = std::atoi(result.stdoutText.c_str());
    ASSERT_GT(grandchild, 0);
    // The grandchild is not ours to wait for, so its end is polled, for up to 100 times 50 ms, or
    // 5 seconds.
    for (int tries = 0; tries < 100 && !ProcessGone(grandchild); ++tries)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ProcessGone(grandchild));
}

// Counts inside the shell itself, so the work is CPU time of the process being measured.
constexpr char kBusyLoop[] = "i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done";

// The idle command takes half a second of wall time; a limit of 0.2 s would catch wall time being
// reported as CPU time.
TEST(RunProcess, CpuTimeCountsWorkNotWaiting) {
    const ProcessResult busy = RunProcess(Shell(kBusyLoop), 60s);
    const ProcessResult idle = RunProcess(Command("sleep", {"0.5"}), 60s);

    EXPECT_GT(busy.cpuSeconds, 0.05);
    EXPECT_LT(idle.cpuSeconds, 0.2);
}

// The format stops at minutes: the clock starts at second 00, so a start that takes some seconds
// still prints 00:03. The second run shows that the preloaded library does not disturb the
// measurement.
TEST(RunProcess, FakeTimeSetsTheDateAndCpuTimeIsStillCounted) {
    ProcessSpec date = Command("date", {"+%Y-%m-%d %H:%M"});
    date.fakeTime = "2005-01-01 00:03:00";
    ProcessSpec busy = Shell(kBusyLoop);
    busy.fakeTime = date.fakeTime;

    EXPECT_EQ(RunProcess(date, 30s).stdoutText, "2005-01-01 00:03\n");
    EXPECT_GT(RunProcess(busy, 60s).cpuSeconds, 0.05);
}

} // namespace
} // namespace valdex::e2e
