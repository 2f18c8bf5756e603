/*
 * Checks that ReadFileExclusive returns a large file whole, and that it refuses what it cannot
 * read without waiting and without touching the caller's string. The failure rows share one test:
 * prepare decides what lies under kFile, if anything, and the test then compares the reason and
 * the string.
 */
#include "file_test_support.h"
#include "platform/exclusive_file.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using valdex::FileDescriptor;
using valdex::test::HoldLock;
using valdex::test::WriteTextFile;

constexpr const char* kFile = "valdex4.ini";

TEST(ReadFileExclusiveTest, ReadsAFileLargerThanOneReadBuffer) {
    valdex::test::ScopedWorkDir dir;
    std::string text;
    // The lines come to 328,890 bytes, and each carries its own number, so a piece lost, repeated
    // or out of place makes the comparison fail.
    for (int line = 0; line < 20000; ++line)
        text += "KEY_" + std::to_string(line) + "=value\r\n";
    WriteTextFile(kFile, text);
    std::string contents;
    const valdex::FileResult result = valdex::ReadFileExclusive(kFile, contents);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(contents, text);
}

struct ReadFailureRow {
    const char* name;
    // Puts what is to be read in place; the descriptor returned is held through the read.
    FileDescriptor (*prepare)();
    const char* reason;
};

const ReadFailureRow kReadFailures[] = {
    {"Missing", [] { return FileDescriptor(); }, "valdex4.ini: No such file or directory"},
    // A FIFO without a writer once hung the start of the program.
    {"Fifo",
     [] {
         ::mkfifo(kFile, 0644);
         return FileDescriptor();
     },
     "valdex4.ini: is not a regular file"},
    {"Folder",
     [] {
         std::filesystem::create_directory(kFile);
         return FileDescriptor();
     },
     "valdex4.ini: is not a regular file"},
    {"LinkToAFifo",
     [] {
         ::mkfifo("pipe", 0644);
         // The link itself is not the reason for refusal here: the reason tells the kind of what
         // it leads to, under the name the caller gave.
         std::filesystem::create_symlink("pipe", kFile);
         return FileDescriptor();
     },
     "valdex4.ini: is not a regular file"},
    {"LockedByAnotherProgram",
     [] {
         WriteTextFile(kFile, "PORT=COM1\r\n");
         return HoldLock(kFile);
     },
     "valdex4.ini: is locked by another program"},
};

class ReadFailureTest : public ::testing::TestWithParam<ReadFailureRow> {
  protected:
    valdex::test::ScopedWorkDir m_dir;
    valdex::test::HangGuard m_hangGuard;
};

TEST_P(ReadFailureTest, FailsAtOnceWithItsReasonAndLeavesTheContentsAlone) {
    const FileDescriptor holder = GetParam().prepare();
    // A marker that is neither empty nor the text of a planted file, so clearing the string or
    // filling it in part before the failure would show.
    std::string contents = "untouched";
    const valdex::FileResult result = valdex::ReadFileExclusive(kFile, contents);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_EQ(contents, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFailureTest, ::testing::ValuesIn(kReadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
