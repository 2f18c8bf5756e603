#include "platform/exclusive_file.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using valdex::test::ReadTextFile;
using valdex::test::WriteTextFile;

constexpr const char* kTarget = "valdex4.ini";

// Lines that differ from one text to the other, so that any mix of the two shows.
std::string Lines(char mark, std::size_t count) {
    std::string text;
    for (std::size_t line = 0; line < count; ++line)
        text += "KEY_" + std::to_string(line) + "=" + std::string(40, mark) + "\r\n";
    return text;
}

// Scratch files that a killed rewrite leaves beside the target.
void RemoveScratchFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename() != kTarget)
            std::filesystem::remove(entry.path());
    }
}

std::chrono::microseconds TimeOneRewrite(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(valdex::RewriteFileSafely(kTarget, text));
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// The writer is killed at moments spread over the length of one rewrite, so some kills land
// while the new text is being written and some around the rename.
TEST(RewriteFileSafelyCrashTest, AKilledRewriteLeavesEitherTheOldOrTheNewFile) {
    valdex::test::ScopedWorkDir dir;
    const std::string oldText = Lines('o', 20000);
    const std::string newText = Lines('n', 30000);
    WriteTextFile(kTarget, oldText);
    const auto span = TimeOneRewrite(newText) * 3 / 2 + std::chrono::microseconds(1000);

    std::mt19937 random(20050101);
    std::uniform_int_distribution<long> moment(0, span.count());
    for (int round = 0; round < 60; ++round) {
        WriteTextFile(kTarget, oldText);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0)
            ::_exit(valdex::RewriteFileSafely(kTarget, newText) ? 0 : 1);
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        const std::string left = ReadTextFile(kTarget);
        EXPECT_TRUE(left == oldText || left == newText)
            << "round " << round << ": " << left.size() << " bytes";
        RemoveScratchFiles();
    }
}

} // namespace
