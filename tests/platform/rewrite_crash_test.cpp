#include "platform/file_rewrite.h"
#include "platform/leftover_temporaries.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using valdex::test::FileExists;
using valdex::test::ReadTextFile;
using valdex::test::WriteTextFile;

constexpr const char* kTarget = "c.txt";

// Lines that differ from one text to the other, so that any mix of the two shows.
std::string Lines(char mark, std::size_t count) {
    std::string text;
    for (std::size_t line = 0; line < count; ++line)
        text += "KEY_" + std::to_string(line) + "=" + std::string(40, mark) + "\r\n";
    return text;
}

bool Rewrite(const std::string& text) {
    return valdex::RewriteFileSafely(kTarget, text, valdex::Links::Refuse).ok;
}

struct CrashRow {
    const char* name;
    bool targetExists;
};

// A unit's first collection writes a file that is not there yet; every later one replaces it.
const CrashRow kCrashRows[] = {
    {"ExistingTarget", true},
    {"NewTarget", false},
};

class KilledRewriteTest : public ::testing::TestWithParam<CrashRow> {
  protected:
    void prepareTarget() {
        if (GetParam().targetExists)
            WriteTextFile(kTarget, m_oldText);
        else
            std::filesystem::remove(kTarget);
    }

    std::chrono::microseconds timeOneRewrite() {
        prepareTarget();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Rewrite(m_newText));
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    }

    valdex::test::ScopedWorkDir m_dir;
    const std::string m_oldText = Lines('o', 20000);
    const std::string m_newText = Lines('n', 30000);
};

// The writer is killed at moments spread over the length of one rewrite, so some kills land
// while the new text is being written and some around the rename. What the killed runs leave
// beside the target is what the program clears away at its next start.
TEST_P(KilledRewriteTest, LeavesTheOldFileTheNewFileOrNoFileWhereThereWasNone) {
    const auto span = timeOneRewrite() * 3 / 2 + std::chrono::microseconds(1000);
    std::mt19937 random(20050101);
    std::uniform_int_distribution<long> moment(0, span.count());
    for (int round = 0; round < 60; ++round) {
        prepareTarget();
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0)
            ::_exit(Rewrite(m_newText) ? 0 : 1);
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        if (FileExists(kTarget)) {
            const std::string left = ReadTextFile(kTarget);
            EXPECT_TRUE(left == m_newText || (GetParam().targetExists && left == m_oldText))
                << "round " << round << ": " << left.size() << " bytes";
        } else {
            EXPECT_FALSE(GetParam().targetExists) << "round " << round << ": the file is gone";
        }
        int removed = 0;
        EXPECT_TRUE(valdex::RemoveLeftoverTemporaries(".", removed).ok);
        EXPECT_LE(std::distance(std::filesystem::directory_iterator("."),
                                std::filesystem::directory_iterator()),
                  1)
            << "round " << round << ": more than the target is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, KilledRewriteTest, ::testing::ValuesIn(kCrashRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
