/*
 * Checks AppendOnlyFile against real files in a fresh working folder, with one table of rows for
 * logs it may extend and one for paths it must refuse. An append row may first write a log; the
 * test then appends two texts and compares the whole file. A failure row has a prepare function
 * that can plant a link, a FIFO, a folder or a lock, and the test compares snapshots of the folder
 * from before and after the failed open.
 */
#include "file_test_support.h"
#include "platform/append_only_file.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using valdex::AppendOnlyFile;
using valdex::FileDescriptor;
using valdex::FileResult;
using valdex::test::FolderSnapshot;
using valdex::test::HoldLock;
using valdex::test::ReadTextFile;
using valdex::test::SnapshotOf;
using valdex::test::WriteTextFile;

constexpr const char* kLog = "log.all";

struct AppendRow {
    const char* name;
    std::optional<std::string> before; // none: there is no log yet
    std::string after;
};

const AppendRow kAppendRows[] = {
    {"CreatesAMissingLog", std::nullopt, "first\r\nsecond\r\n"},
    {"KeepsWhatTheLogHolds", "earlier\r\n", "earlier\r\nfirst\r\nsecond\r\n"},
};

class AppendTest : public ::testing::TestWithParam<AppendRow> {
  protected:
    valdex::test::ScopedWorkDir m_dir;
};

TEST_P(AppendTest, AddsEachTextAtTheEnd) {
    if (GetParam().before)
        WriteTextFile(kLog, *GetParam().before);
    AppendOnlyFile log;
    const FileResult opened = log.open(kLog);
    ASSERT_TRUE(opened.ok) << opened.reason;
    EXPECT_TRUE(log.append("first\r\n").ok);
    EXPECT_TRUE(log.append("second\r\n").ok);
    log.close();
    EXPECT_EQ(ReadTextFile(kLog), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Files, AppendTest, ::testing::ValuesIn(kAppendRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct OpenFailureRow {
    const char* name;
    const char* path;
    // Puts the files in place; the descriptor returned is held through the open.
    FileDescriptor (*prepare)();
    const char* reason;
};

const OpenFailureRow kOpenFailures[] = {
    // Run as root, a planted link would let anyone who can write the folder create files
    // anywhere.
    {"DanglingLink", kLog,
     [] {
         fs::create_directory("elsewhere");
         // The folder elsewhere exists and only planted is missing, so an open that followed the
         // link and created its target would succeed, and the new file would show up in the
         // snapshot.
         fs::create_symlink("elsewhere/planted", kLog);
         return FileDescriptor();
     },
     "log.all: is a symbolic link"},
    {"LinkToAFile", kLog,
     [] {
         WriteTextFile("real.txt", "earlier\r\n");
         fs::create_symlink("real.txt", kLog);
         return FileDescriptor();
     },
     "log.all: is a symbolic link"},
    {"Fifo", kLog,
     [] {
         ::mkfifo(kLog, 0644);
         return FileDescriptor();
     },
     "log.all: is not a regular file"},
    {"Folder", kLog,
     [] {
         fs::create_directory(kLog);
         return FileDescriptor();
     },
     "log.all: is not a regular file"},
    {"FolderThatIsNotThere", "missing/log.all", [] { return FileDescriptor(); },
     "missing/log.all: cannot be created in its folder: No such file or directory"},
    {"LockedByAnotherProgram", kLog,
     [] {
         WriteTextFile(kLog, "earlier\r\n");
         return HoldLock(kLog);
     },
     "log.all: is locked by another program"},
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureRow> {
  protected:
    valdex::test::ScopedWorkDir m_dir;
    // An ordinary open of a FIFO for writing waits until a reader comes, and the Fifo row has
    // none, so the guard ends such a wait.
    valdex::test::HangGuard m_hangGuard;
};

TEST_P(OpenFailureTest, FailsWithItsReasonAndChangesNothing) {
    // The named descriptor lives to the end of the test, so a lock taken by prepare is still held
    // when open runs.
    const FileDescriptor holder = GetParam().prepare();
    // Taken after prepare, because the planted entries are themselves part of what must stay
    // unchanged.
    const FolderSnapshot before = SnapshotOf(".");
    AppendOnlyFile log;
    const FileResult result = log.open(GetParam().path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(SnapshotOf("."), before);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
