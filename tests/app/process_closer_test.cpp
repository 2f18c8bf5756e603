#include "app/CProcessCloser.h"
#include "child_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using valdex::ProcessInfo;
using valdex::test::ChildProcess;
using valdex::test::ReadTextFile;
using valdex::test::WaitUntil;

namespace {

struct TargetRow {
    const char* name;
    std::vector<ProcessInfo> processes;
    const char* imageName;
    int ownPid;
    int target;
};

class ChooseTargetTest : public testing::TestWithParam<TargetRow> {};

TEST_P(ChooseTargetTest, PicksTheFirstListedOtherCopy) {
    const TargetRow& row = GetParam();
    EXPECT_EQ(ChooseTargetProcess(row.processes, row.imageName, row.ownPid), row.target);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseTargetTest,
    testing::Values(
        TargetRow{"NothingListed", {}, "valdex4", 50, 0},
        TargetRow{"OnlyItself", {{50, "valdex4"}}, "valdex4", 50, 0},
        TargetRow{"OlderCopyBeforeItself", {{20, "valdex4"}, {50, "valdex4"}}, "valdex4", 50, 20},
        // Process ids wrapped: the older copy now has the higher id, and the new copy is never
        // its own target.
        TargetRow{"OlderCopyAfterItself", {{5, "valdex4"}, {90, "valdex4"}}, "valdex4", 5, 90},
        TargetRow{"TwoOlderCopies",
                  {{20, "valdex4"}, {30, "valdex4"}, {50, "valdex4"}},
                  "valdex4",
                  50,
                  20},
        TargetRow{"NameInOtherCase", {{20, "VALDEX4"}, {50, "valdex4"}}, "valdex4", 50, 20},
        TargetRow{"OtherNamesLeftAlone",
                  {{10, "valdex"}, {11, "valdex44"}, {12, "valdex4.old"}, {50, "valdex4"}},
                  "valdex4",
                  50,
                  0},
        TargetRow{"OwnNameUnknown", {{10, ""}, {20, "valdex4"}}, "", 50, 0}),
    [](const testing::TestParamInfo<TargetRow>& info) { return std::string(info.param.name); });

constexpr int kStartTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 15000;

// Stand-in copies run from a scratch folder under a name of their own, so these tests never
// touch a real copy of the program or the stand-ins of a test running beside them.
class ProcessCloserTest : public testing::Test {
  protected:
    std::string imageName(const std::string& prefix = "vdxstub") const {
        return prefix + std::to_string(::getpid());
    }

    // Starts a stand-in copy and waits until it is set up.
    std::unique_ptr<ChildProcess> startCopy(const std::string& name, bool ignoreClose = false) {
        const std::string program = m_dir.path() + "/" + name;
        if (!std::filesystem::exists(program) &&
            !valdex::test::CopyExecutable(STUB_COPY_PATH, program))
            return nullptr;
        const std::string output = m_dir.path() + "/" + name + std::to_string(++m_started) + ".out";
        auto copy = std::make_unique<ChildProcess>(
            program,
            ignoreClose ? std::vector<std::string>{"--ignore-close"} : std::vector<std::string>{},
            m_dir.path(), output);
        if (!WaitUntil([&] { return ReadTextFile(output) == "r"; }, kStartTimeoutMs))
            return nullptr;
        return copy;
    }

    // The signal that ended the copy, or 0 when it did not end by a signal.
    static int EndingSignal(ChildProcess& copy) {
        int status = 0;
        if (!copy.waitForExit(kEndTimeoutMs, status))
            return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    valdex::test::ScopedWorkDir m_dir;
    int m_started = 0;
};

TEST_F(ProcessCloserTest, NoCopyRunningMeansNoTarget) {
    CProcessCloser closer;
    int pid = 0;
    EXPECT_FALSE(closer.FindProcess(imageName(), pid).valid());
    EXPECT_FALSE(closer.CloseProcess(imageName()));
}

TEST_F(ProcessCloserTest, ACopyThatHonoursTheRequestEndsWithoutForce) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    CProcessCloser closer;
    int pid = 0;
    EXPECT_TRUE(closer.FindProcess(imageName(), pid).valid());
    EXPECT_EQ(pid, copy->pid());

    EXPECT_TRUE(closer.CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

TEST_F(ProcessCloserTest, ACopyThatIgnoresTheRequestIsKilledAfterTheWait) {
    const auto copy = startCopy(imageName(), true);
    ASSERT_TRUE(copy);
    const auto start = std::chrono::steady_clock::now();

    EXPECT_TRUE(CProcessCloser().CloseProcess(imageName()));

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
    CProcessCloser closer;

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
    EXPECT_TRUE(CProcessCloser().CloseProcess(imageName("vdxSTUB")));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

TEST_F(ProcessCloserTest, ACopyOfAnotherNameIsLeftAlone) {
    const auto copy = startCopy(imageName() + "x");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(CProcessCloser().CloseProcess(imageName()));
    EXPECT_TRUE(copy->running());
}

TEST_F(ProcessCloserTest, AnEndedCopyNotYetReapedIsNoTarget) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    ::kill(copy->pid(), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !copy->running(); }, kEndTimeoutMs));

    EXPECT_FALSE(CProcessCloser().CloseProcess(imageName()));
}

// A reinstall replaces the executable under a running copy; that copy still holds the port.
TEST_F(ProcessCloserTest, ACopyWhoseFileWasRemovedIsStillFound) {
    const auto copy = startCopy(imageName());
    ASSERT_TRUE(copy);
    std::filesystem::remove(m_dir.path() + "/" + imageName());

    EXPECT_TRUE(CProcessCloser().CloseProcess(imageName()));
    EXPECT_EQ(EndingSignal(*copy), SIGTERM);
}

} // namespace
