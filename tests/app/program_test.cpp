#include "child_process.h"
#include "tests/support/config_file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using valdex::test::ChildProcess;
using valdex::test::FileExists;
using valdex::test::ReadTextFile;
using valdex::test::WaitUntil;
using valdex::test::WriteTextFile;

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 30000;

// A port that cannot be opened keeps a copy running in manual mode, with no poll run.
const std::string kConfig =
    valdex::test::ConfigFileText({{"PORT", "/nonexistent"}, {"LOG_ALL", "1"}});

const std::string kPortFailure = "Failed to Open Port: /nonexistent";

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the program from a copy in a scratch folder whose name is its own: the program closes
// every other copy of its executable's name, and these tests must not close a real one.
class ProgramTest : public testing::Test {
  protected:
    ProgramTest() : m_program(m_dir.path() + "/vdx" + std::to_string(::getpid())) {
        valdex::test::CopyExecutable(VALDEX4_PATH, m_program);
    }

    std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

    std::unique_ptr<ChildProcess> start(const std::string& outputName,
                                        const std::vector<std::string>& arguments = {}) const {
        return std::make_unique<ChildProcess>(m_program, arguments, m_dir.path(), path(outputName));
    }

    // Runs the program to its end; the exit status, or nothing when it did not end normally.
    std::optional<int> run(const std::string& outputName,
                           const std::vector<std::string>& arguments = {}) const {
        int status = 0;
        if (!start(outputName, arguments)->waitForExit(kEndTimeoutMs, status) || !WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }

    bool waitForOutput(const std::string& outputName, const std::string& text) const {
        return WaitUntil(
            [&] { return ReadTextFile(path(outputName)).find(text) != std::string::npos; },
            kStartTimeoutMs);
    }

    valdex::test::ScopedWorkDir m_dir;
    std::string m_program;
};

TEST_F(ProgramTest, ASecondCopyStartsOnlyAfterTheFirstHasDoneItsExitSteps) {
    WriteTextFile(path("valdex4.ini"), kConfig);
    const auto first = start("first.out");
    ASSERT_TRUE(waitForOutput("first.out", kPortFailure));
    EXPECT_FALSE(FileExists(path("error.txt")));

    const auto second = start("second.out");
    ASSERT_TRUE(waitForOutput("second.out", kPortFailure));

    // The first copy closed its window as the operator would and ended normally.
    int status = 0;
    ASSERT_TRUE(first->waitForExit(kEndTimeoutMs, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The second copy still runs, so the error file is the first copy's exit step.
    ASSERT_TRUE(second->running());
    EXPECT_EQ(ReadTextFile(path("error.txt")), kPortFailure);
    // The second copy could open the log, which the first holds until its exit steps are done.
    EXPECT_EQ(CountOf(ReadTextFile(path("log.all")), "Program Started On:"), 2);

    ASSERT_EQ(::kill(second->pid(), SIGTERM), 0);
    ASSERT_TRUE(second->waitForExit(kEndTimeoutMs, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ProgramTest, HelpAndVersionLeaveARunningCopyAlone) {
    WriteTextFile(path("valdex4.ini"), kConfig);
    const auto copy = start("copy.out");
    ASSERT_TRUE(waitForOutput("copy.out", kPortFailure));

    EXPECT_EQ(run("help.out", {"--help"}), 0);
    EXPECT_EQ(ReadTextFile(path("help.out")).rfind("Usage: valdex4", 0), 0u);
    EXPECT_EQ(run("version.out", {"--version"}), 0);
    EXPECT_EQ(ReadTextFile(path("version.out")), "valdex4 0.1\n");

    EXPECT_TRUE(copy->running());
}

struct UnreadableConfigRow {
    const char* name;
    std::optional<std::string> config;
};

class UnreadableConfigTest : public ProgramTest,
                             public testing::WithParamInterface<UnreadableConfigRow> {};

// The program ends at once with status 0 and none of its exit steps, so the error file keeps
// what the last run left in it.
TEST_P(UnreadableConfigTest, EndsWithTheMessageAndNoExitSteps) {
    const UnreadableConfigRow& row = GetParam();
    if (row.config)
        WriteTextFile(path("valdex4.ini"), *row.config);
    WriteTextFile(path("error.txt"), "last run");

    EXPECT_EQ(run("run.out"), 0);

    EXPECT_NE(ReadTextFile(path("run.out")).find("Error Reading valdex4.ini"), std::string::npos);
    EXPECT_EQ(ReadTextFile(path("error.txt")), "last run");
    EXPECT_FALSE(FileExists(path("log.all")));
    if (row.config) {
        EXPECT_EQ(ReadTextFile(path("valdex4.ini")), *row.config);
    }
}

std::string WithoutLine(const std::string& line) {
    std::string text = kConfig;
    text.erase(text.find(line), line.size());
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableConfigTest,
    testing::Values(UnreadableConfigRow{"NoFile", std::nullopt},
                    UnreadableConfigRow{"NoStoreHourStart",
                                        WithoutLine("STORE_HOUR_START=08:00\r\n")},
                    UnreadableConfigRow{"NoAutoExitInterval", WithoutLine("AUTO_EXIT_INT=30\r\n")}),
    [](const testing::TestParamInfo<UnreadableConfigRow>& info) {
        return std::string(info.param.name);
    });

} // namespace
