#include "app/process_closer.h"
#include "child_process.h"
#include "platform/serial_line_identity.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using valdex::ChooseTargetProcess;
using valdex::CProcessCloser;
using valdex::DescribeThisCopy;
using valdex::RunningCopy;
using valdex::SerialLine;
using valdex::ThisCopy;
using valdex::test::ChildProcess;
using valdex::test::ReadTextFile;
using valdex::test::WaitUntil;
using valdex::test::WriteTextFile;

namespace {

// Two USB adapters, and the stable name of the first.
const SerialLine kLineA{"/dev/ttyUSB0", makedev(188, 0)};
const SerialLine kLineAById{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", makedev(188, 0)};
const SerialLine kLineB{"/dev/ttyUSB1", makedev(188, 1)};
// The first adapter pulled out: only its name is left.
const SerialLine kLineAPulled{"/dev/ttyUSB0", std::nullopt};

// The starting copy: pid 50, started at tick 1000, collecting on line A.
const ThisCopy kSelf{50, 1000, kLineA};

RunningCopy Copy(int pid, std::vector<std::string> arguments, SerialLine configured,
                 std::vector<dev_t> held = {}, unsigned long long started = 900,
                 std::string imageName = "valdex4") {
    return {pid,
            started,
            std::move(imageName),
            std::move(arguments),
            std::move(configured),
            std::move(held)};
}

struct TargetRow {
    const char* name;
    std::vector<RunningCopy> processes;
    ThisCopy self;
    const char* imageName;
    int target;
};

class ChooseTargetTest : public testing::TestWithParam<TargetRow> {};

TEST_P(ChooseTargetTest, PicksTheFirstOlderCollectionOnTheSameLine) {
    const TargetRow& row = GetParam();
    EXPECT_EQ(ChooseTargetProcess(row.processes, row.imageName, row.self), row.target);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseTargetTest,
    testing::Values(
        TargetRow{"NothingListed", {}, kSelf, "valdex4", 0},
        TargetRow{"OnlyItself", {Copy(50, {"valdex4"}, kLineA, {}, 1000)}, kSelf, "valdex4", 0},
        // What the copy was started to do decides, read as it read it.
        TargetRow{"ScheduledRunOnTheSameLine",
                  {Copy(20, {"valdex4", "run", "1"}, kLineA)},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"WindowOnTheSameLine", {Copy(20, {"valdex4"}, kLineA)}, kSelf, "valdex4", 20},
        TargetRow{"WordsAfterDoubleDash",
                  {Copy(20, {"valdex4", "--", "--report"}, kLineA)},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"ExportSpared",
                  {Copy(20, {"valdex4", "--export-csv", "-"}, kLineA)},
                  kSelf,
                  "valdex4",
                  0},
        TargetRow{"ImportSpared",
                  {Copy(20, {"valdex4", "--import-unit-files"}, kLineA)},
                  kSelf,
                  "valdex4",
                  0},
        TargetRow{
            "ReportsSpared", {Copy(20, {"valdex4", "--report"}, kLineA)}, kSelf, "valdex4", 0},
        TargetRow{"HelpSpared", {Copy(20, {"valdex4", "--help"}, kLineA)}, kSelf, "valdex4", 0},
        TargetRow{"VersionSpared", {Copy(20, {"valdex4", "-v"}, kLineA)}, kSelf, "valdex4", 0},
        // It ends by itself at once, having refused its command line.
        TargetRow{"RefusedCommandLineSpared",
                  {Copy(20, {"valdex4", "--unit", "a", "--unit", "b"}, kLineA)},
                  kSelf,
                  "valdex4",
                  0},
        TargetRow{"CommandLineUnreadable", {Copy(20, {}, kLineA)}, kSelf, "valdex4", 0},
        // The line: named in its valdex4.ini (also before the copy has opened it), under another
        // name of the same device, or held open.
        TargetRow{"SameDeviceUnderAnotherName",
                  {Copy(20, {"valdex4"}, kLineAById)},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"HoldsTheLineItsSettingsNoLongerName",
                  {Copy(20, {"valdex4"}, kLineB, {makedev(136, 3), kLineA.device.value()})},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"AdapterPulledSameName",
                  {Copy(20, {"valdex4"}, kLineAPulled)},
                  ThisCopy{50, 1000, kLineAPulled},
                  "valdex4",
                  20},
        TargetRow{"OtherLineSpared",
                  {Copy(20, {"valdex4"}, kLineB, {kLineB.device.value()})},
                  kSelf,
                  "valdex4",
                  0},
        TargetRow{"TwoLinesTwoFolders",
                  {Copy(20, {"valdex4"}, kLineB), Copy(30, {"valdex4"}, kLineA)},
                  kSelf,
                  "valdex4",
                  30},
        TargetRow{"NoSettingsHoldsNothing", {Copy(20, {"valdex4"}, {})}, kSelf, "valdex4", 0},
        // A copy whose own port is no port knows no line to free.
        TargetRow{
            "OwnLineUnknown", {Copy(20, {"valdex4"}, {})}, ThisCopy{50, 1000, {}}, "valdex4", 0},
        // Only an older copy: a newer one closes this one.
        TargetRow{
            "NewerCopySpared", {Copy(20, {"valdex4"}, kLineA, {}, 1100)}, kSelf, "valdex4", 0},
        TargetRow{"SameTickLowerIdIsOlder",
                  {Copy(20, {"valdex4"}, kLineA, {}, 1000)},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"SameTickHigherIdIsNewer",
                  {Copy(70, {"valdex4"}, kLineA, {}, 1000)},
                  kSelf,
                  "valdex4",
                  0},
        // Process ids wrapped: the older copy now has the higher id.
        TargetRow{"OlderCopyAfterItself", {Copy(90, {"valdex4"}, kLineA)}, kSelf, "valdex4", 90},
        TargetRow{"TwoOlderCopies",
                  {Copy(20, {"valdex4"}, kLineA), Copy(30, {"valdex4"}, kLineA)},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"NameInOtherCase",
                  {Copy(20, {"VALDEX4"}, kLineA, {}, 900, "VALDEX4")},
                  kSelf,
                  "valdex4",
                  20},
        TargetRow{"OtherNamesLeftAlone",
                  {Copy(10, {"valdex"}, kLineA, {}, 900, "valdex"),
                   Copy(11, {"valdex44"}, kLineA, {}, 900, "valdex44"),
                   Copy(12, {"valdex4.old"}, kLineA, {}, 900, "valdex4.old")},
                  kSelf,
                  "valdex4",
                  0},
        TargetRow{"OwnNameUnknown",
                  {Copy(10, {""}, kLineA, {}, 900, ""), Copy(20, {"valdex4"}, kLineA)},
                  kSelf,
                  "",
                  0}),
    [](const testing::TestParamInfo<TargetRow>& info) { return std::string(info.param.name); });

constexpr int kStartTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 15000;

// A serial line for the stand-ins: a pseudo-terminal, whose port side is a character device of
// its own. The test keeps only the units' side, and not across its children's exec, so no
// stand-in holds a line it was not told to.
class TestLine final {
  public:
    TestLine() : m_unitsSide(::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_unitsSide >= 0 && ::grantpt(m_unitsSide) == 0 && ::unlockpt(m_unitsSide) == 0)
            m_portPath = ::ptsname(m_unitsSide);
    }
    ~TestLine() {
        if (m_unitsSide >= 0)
            ::close(m_unitsSide);
    }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    const std::string& portPath() const { return m_portPath; }

  private:
    int m_unitsSide;
    std::string m_portPath;
};

// How a stand-in copy runs: its words, the port its valdex4.ini names (none: no valdex4.ini in
// its folder) and the device it holds open (none: nothing).
struct CopySetup {
    std::vector<std::string> words;
    std::string configuredPort;
    std::string heldDevice;
    bool ignoreClose = false;
};

// Stand-in copies run from a scratch folder under a name of their own, so these tests never
// touch a real copy of the program or the stand-ins of a test running beside them. Each runs in
// a folder of its own. The test acts for a copy starting on line A after all of them.
class ProcessCloserTest : public testing::Test {
  protected:
    std::string imageName(const std::string& prefix = "vdxstub") const {
        return prefix + std::to_string(::getpid());
    }

    ThisCopy startingOnLineA() const {
        return {::getpid(), ULLONG_MAX, valdex::IdentifySerialLine(m_lineA.portPath())};
    }

    CopySetup collectingOnLineA() const { return {{"run", "1"}, m_lineA.portPath(), {}}; }

    // Starts a stand-in copy and waits until it is set up.
    std::unique_ptr<ChildProcess> startCopy(const std::string& name, const CopySetup& setup) {
        const std::string program = m_dir.path() + "/" + name;
        if (!std::filesystem::exists(program) &&
            !valdex::test::CopyExecutable(STUB_COPY_PATH, program))
            return nullptr;
        const std::string folder = m_dir.path() + "/copy" + std::to_string(++m_started);
        std::filesystem::create_directory(folder);
        if (!setup.configuredPort.empty())
            WriteTextFile(folder + "/valdex4.ini", "PORT=" + setup.configuredPort + "\r\n#END\r\n");
        std::vector<std::string> arguments{std::string("STUB_IGNORE_CLOSE=") +
                                               (setup.ignoreClose ? "1" : "0"),
                                           "STUB_HOLD_DEVICE=" + setup.heldDevice, program};
        if (setup.heldDevice.empty())
            arguments.erase(arguments.begin() + 1);
        arguments.insert(arguments.end(), setup.words.begin(), setup.words.end());
        const std::string output = folder + "/stub.out";
        auto copy = std::make_unique<ChildProcess>("/usr/bin/env", arguments, folder, output);
        if (!WaitUntil([&] { return ReadTextFile(output) == "r"; }, kStartTimeoutMs))
            return nullptr;
        return copy;
    }

    std::unique_ptr<ChildProcess> startCopy(const std::string& name) {
        return startCopy(name, collectingOnLineA());
    }

    // The signal that ended the copy, or 0 when it did not end by a signal.
    static int EndingSignal(ChildProcess& copy) {
        int status = 0;
        if (!copy.waitForExit(kEndTimeoutMs, status))
            return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    valdex::test::ScopedWorkDir m_dir;
    TestLine m_lineA;
    TestLine m_lineB;
    int m_started = 0;
};

TEST_F(ProcessCloserTest, NoCopyRunningMeansNoTarget) {
    CProcessCloser closer(startingOnLineA());
    int pid = 0;
    EXPECT_FALSE(closer.FindProcess(imageName(), pid).valid());
    EXPECT_FALSE(closer.CloseProcess(imageName()));
}

TEST_F(ProcessCloserTest, ACopyThatHonoursTheRequestEndsWithoutForce) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    CProcessCloser closer(startingOnLineA());
    int pid = 0;
    EXPECT_TRUE(closer.FindProcess(imageName(), pid).valid());
    EXPECT_EQ(pid, copy->pid());

    EXPECT_TRUE(closer.CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

TEST_F(ProcessCloserTest, ACopyThatIgnoresTheRequestIsKilledAfterTheWait) {
    CopySetup setup = collectingOnLineA();
    setup.ignoreClose = true;
    const auto copy = startCopy(imageName(), setup);
    ASSERT_TRUE(copy);
    const auto start = std::chrono::steady_clock::now();

    EXPECT_TRUE(CProcessCloser(startingOnLineA()).CloseProcess(imageName()));

    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(CProcessCloser::kCloseWaitMs));
    EXPECT_EQ(EndingSignal(*copy), SIGKILL);
}

TEST_F(ProcessCloserTest, TwoCopiesAreClosedOnePerPassLowestIdFirst) {
    auto first = startCopy(imageName());
    auto second = startCopy(imageName());
    ASSERT_TRUE(first && second);
    if (second->pid() < first->pid())
        std::swap(first, second);
    CProcessCloser closer(startingOnLineA());

    EXPECT_TRUE(closer.CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*first), SIGTERM);
    EXPECT_TRUE(second->running());

    EXPECT_TRUE(closer.CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*second), SIGTERM);

    EXPECT_FALSE(closer.CloseProcess(imageName()));
}

TEST_F(ProcessCloserTest, NamesAreComparedWithoutRegardToCase) {
    const auto copy = startCopy(imageName("VdxStub"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(CProcessCloser(startingOnLineA()).CloseProcess(imageName("vdxSTUB")));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

TEST_F(ProcessCloserTest, AProcessOfAnotherNameIsLeftAlone) {
    const auto copy = startCopy(imageName() + "x");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(CProcessCloser(startingOnLineA()).CloseProcess(imageName()));
    EXPECT_TRUE(copy->running());
}

TEST_F(ProcessCloserTest, AnEndedCopyNotYetReapedIsNoTarget) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    ::kill(copy->pid(), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !copy->running(); }, kEndTimeoutMs));

    EXPECT_FALSE(CProcessCloser(startingOnLineA()).CloseProcess(imageName()));
}

// A reinstall replaces the executable under a running copy; that copy still holds the port.
TEST_F(ProcessCloserTest, ACopyWhoseFileWasRemovedIsStillFound) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    std::filesystem::remove(m_dir.path() + "/" + imageName());

    EXPECT_TRUE(CProcessCloser(startingOnLineA()).CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

// This process as a starting copy: its line comes from the valdex4.ini of its folder, and the
// stand-in it started afterwards is newer than it, so it is left alone.
TEST_F(ProcessCloserTest, ACopyStartedAfterThisOneIsLeftAlone) {
    WriteTextFile(m_dir.path() + "/valdex4.ini", "PORT=" + m_lineA.portPath() + "\r\n#END\r\n");
    const ThisCopy self = DescribeThisCopy();
    ASSERT_TRUE(self.line.device.has_value());
    EXPECT_EQ(self.line.device, valdex::IdentifySerialLine(m_lineA.portPath()).device);
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);

    EXPECT_FALSE(CProcessCloser(self).CloseProcess(imageName()));
    EXPECT_TRUE(copy->running());
}

// The rule on real processes: what each stand-in was started to do, the port in the valdex4.ini
// of its folder and the device it holds open, as the takeover reads them from /proc.
enum class Line { None, A, B, AByLink };

struct RuleRow {
    const char* name;
    std::vector<std::string> words;
    Line configured;
    Line held;
    bool closed;
};

class TakeoverRuleTest : public ProcessCloserTest, public testing::WithParamInterface<RuleRow> {
  protected:
    std::string pathOf(Line line) const {
        switch (line) {
        case Line::None:
            return {};
        case Line::A:
            return m_lineA.portPath();
        case Line::B:
            return m_lineB.portPath();
        case Line::AByLink: {
            std::string link = m_dir.path() + "/by-id-port0";
            std::filesystem::create_symlink(m_lineA.portPath(), link);
            return link;
        }
        }
        return {};
    }
};

TEST_P(TakeoverRuleTest, ClosesOnlyACollectionOnItsLine) {
    const RuleRow& row = GetParam();
    ASSERT_FALSE(m_lineA.portPath().empty());
    ASSERT_FALSE(m_lineB.portPath().empty());
    const auto copy = startCopy(imageName(), {row.words, pathOf(row.configured), pathOf(row.held)});
    ASSERT_TRUE(copy);

    EXPECT_EQ(CProcessCloser(startingOnLineA()).CloseProcess(imageName()), row.closed);
    if (row.closed)
        EXPECT_EQ(EndingSignal(*copy), SIGTERM);
    else
        EXPECT_TRUE(copy->running());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TakeoverRuleTest,
    testing::Values(
        // Still starting: the port is named, not yet open.
        RuleRow{"ScheduledRunOnTheSameLine", {"run", "1"}, Line::A, Line::None, true},
        RuleRow{"WindowHoldingTheSameLine", {}, Line::A, Line::A, true},
        RuleRow{"SameLineByAStableName", {"run", "1"}, Line::AByLink, Line::None, true},
        RuleRow{"HoldsTheLineItsSettingsNoLongerName", {"run", "1"}, Line::B, Line::A, true},
        RuleRow{"CollectingOnAnotherLine", {"run", "1"}, Line::B, Line::B, false},
        RuleRow{"ExportingToAPipe", {"--export-csv", "-"}, Line::A, Line::None, false},
        RuleRow{"ImportingUnitFiles", {"--import-unit-files"}, Line::A, Line::None, false},
        RuleRow{"ShowingTheReports", {"--report"}, Line::A, Line::None, false},
        RuleRow{"ShowingTheHelp", {"--help"}, Line::A, Line::None, false},
        RuleRow{"NoSettingsInItsFolder", {"run", "1"}, Line::None, Line::None, false}),
    [](const testing::TestParamInfo<RuleRow>& info) { return std::string(info.param.name); });

} // namespace
