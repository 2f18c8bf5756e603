// A replacement written in pieces: nothing shows at the target until it is committed, and one
// never committed leaves the old file and no temporary file.
#include "file_test_support.h"
#include "platform/file_replacement.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using valdex::FileReplacement;
using valdex::FileResult;
using valdex::Links;
using valdex::test::FileEntry;
using valdex::test::FolderSnapshot;
using valdex::test::SnapshotOf;
using valdex::test::WriteTextFile;

class FileReplacementTest : public ::testing::Test {
  protected:
    FileReplacementTest() : m_previousUmask(::umask(022)) {}
    ~FileReplacementTest() override { ::umask(m_previousUmask); }

    valdex::test::ScopedWorkDir m_dir;

  private:
    mode_t m_previousUmask;
};

TEST_F(FileReplacementTest, PiecesShowOnlyAtCommitWithTheOldMode) {
    WriteTextFile("out.csv", "old\r\n");
    ::chmod("out.csv", 0640);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.open("out.csv", Links::Refuse).ok);
    for (const char* piece : {"one\r\n", "two\r\n", "three\r\n"})
        ASSERT_TRUE(replacement.write(piece).ok);
    EXPECT_EQ(SnapshotOf(".").at("out.csv"), FileEntry(0640, "old\r\n"));
    const FileResult committed = replacement.commit();
    ASSERT_TRUE(committed.ok) << committed.reason;
    EXPECT_EQ(SnapshotOf("."),
              (FolderSnapshot{{"out.csv", FileEntry(0640, "one\r\ntwo\r\nthree\r\n")}}));
}

TEST_F(FileReplacementTest, UncommittedLeavesTheOldFileOrNoneAndNoTemporary) {
    WriteTextFile("old.csv", "old\r\n");
    const FolderSnapshot before = SnapshotOf(".");
    for (const char* path : {"old.csv", "new.csv"}) {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.open(path, Links::Refuse).ok);
        ASSERT_TRUE(replacement.write("half").ok);
    }
    EXPECT_EQ(SnapshotOf("."), before);
}

// Opening a device can act on it, so it is refused by its kind before any open.
TEST_F(FileReplacementTest, DeviceIsRefusedAndStaysADevice) {
    FileReplacement replacement;
    const FileResult opened = replacement.open("/dev/null", Links::Refuse);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason, "/dev/null: is not a regular file");
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

} // namespace
