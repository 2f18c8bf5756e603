// What lies at a path of the program's own: a bounded read of a regular file with its time, and
// the look at the archive's files, both refusing links and special files without waiting.
#include "file_test_support.h"
#include "platform/own_file.h"
#include "platform/regular_file_read.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using valdex::FileDescriptor;
using valdex::FileResult;
using valdex::RegularFileText;
using valdex::test::HoldLock;
using valdex::test::WriteTextFile;

constexpr const char* kFile = "a.txt";
// The expected reason in the TooLarge row spells this limit out as "16 bytes", so the two must
// change together.
constexpr std::size_t kLargest = 16;

class PathTest : public ::testing::Test {
  protected:
    valdex::test::ScopedWorkDir m_dir;
    valdex::test::HangGuard m_hangGuard;
};

TEST_F(PathTest, ReadsTheWholeTextAndTheModificationTime) {
    // Exactly 16 bytes must still be read: the limit is inclusive, and the TooLarge row covers the
    // first size beyond it, 17.
    WriteTextFile(kFile, std::string(kLargest, 'x'));
    // utimensat takes the access time first and the modification time second; zero nanoseconds let
    // the check compare whole seconds.
    const timespec times[2] = {{1707566400, 0}, {1707566400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, kFile, times, 0), 0);
    RegularFileText read;
    const FileResult result = valdex::ReadRegularFile(kFile, kLargest, read);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(read.text, std::string(kLargest, 'x'));
    EXPECT_EQ(read.modifiedAt, 1707566400);
}

struct PathRow {
    const char* name;
    // Puts what lies at kFile in place; the descriptor returned is held through the call.
    FileDescriptor (*prepare)();
    // The exact text expected from ReadRegularFile; an empty one also means that ok must be true.
    const char* readReason;
    // What FindOwnFile says: "" when it takes the path, with ownExists.
    const char* ownReason;
    bool ownExists;
};

// The two calls part ways in three rows: a missing file fails the read but is accepted by the look
// with ownExists false, while a too large or locked file fails only the read.
const PathRow kPaths[] = {
    {"Missing", [] { return FileDescriptor(); }, "a.txt: No such file or directory", "", false},
    {"RegularFile",
     [] {
         WriteTextFile(kFile, "text");
         return FileDescriptor();
     },
     "", "", true},
    {"LinkToAFile",
     [] {
         // The target is a readable file within the limit, so only the link itself can be the
         // cause of the refusal.
         WriteTextFile("secret.txt", "secret");
         fs::create_symlink("secret.txt", kFile);
         return FileDescriptor();
     },
     "a.txt: is a symbolic link", "a.txt: is a symbolic link", false},
    {"DanglingLink",
     [] {
         fs::create_symlink("nowhere.txt", kFile);
         return FileDescriptor();
     },
     "a.txt: is a symbolic link", "a.txt: is a symbolic link", false},
    // A FIFO without a writer once hung the import.
    {"Fifo",
     [] {
         ::mkfifo(kFile, 0644);
         return FileDescriptor();
     },
     "a.txt: is not a regular file", "a.txt: is not a regular file", false},
    {"Folder",
     [] {
         fs::create_directory(kFile);
         return FileDescriptor();
     },
     "a.txt: is not a regular file", "a.txt: is not a regular file", false},
    {"TooLarge",
     [] {
         WriteTextFile(kFile, std::string(kLargest + 1, 'x'));
         return FileDescriptor();
     },
     "a.txt: is larger than 16 bytes", "", true},
    {"LockedByAnotherProgram",
     [] {
         WriteTextFile(kFile, "text");
         return HoldLock(kFile);
     },
     "a.txt: is locked by another program", "", true},
};

// PathTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class PathRowTest : public PathTest, public ::testing::WithParamInterface<PathRow> {};

TEST_P(PathRowTest, ReadAndLookGiveTheReason) {
    // Kept in a named variable because a discarded temporary would be destroyed before either call
    // below runs.
    const FileDescriptor holder = GetParam().prepare();
    // Recognisable old content shows whether a failed read leaves the caller's text alone.
    RegularFileText read{"untouched", 1};
    const FileResult readResult = valdex::ReadRegularFile(kFile, kLargest, read);
    EXPECT_EQ(readResult.reason, GetParam().readReason);
    EXPECT_EQ(readResult.ok, std::string(GetParam().readReason).empty());
    if (!readResult.ok) {
        EXPECT_EQ(read.text, "untouched");
    }

    // Starting from the opposite value proves that FindOwnFile sets the flag in each row, refusals
    // included: for a link it starts true and must come back false.
    bool exists = !GetParam().ownExists;
    const FileResult own = valdex::FindOwnFile(kFile, exists);
    EXPECT_EQ(own.reason, GetParam().ownReason);
    EXPECT_EQ(own.ok, std::string(GetParam().ownReason).empty());
    EXPECT_EQ(exists, GetParam().ownExists);
    // Neither call may create the dangling link's target by opening through the link.
    EXPECT_FALSE(fs::exists("nowhere.txt"));
}

// GoogleTest needs row names that are unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, PathRowTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
