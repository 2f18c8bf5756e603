/*
 * Checks RewriteFileSafely on real files in a fresh working folder: what it replaces, what it
 * refuses, which links it follows and what a full disk leaves behind. The fixtures share
 * RewriteTest, which fixes the umask so that modes can be predicted. The tests compare snapshots
 * of the folder, so a stray temporary file or a changed link fails them just as wrong text does.
 * Where a row has a prepare function, it has to run before the snapshot is taken.
 */
#include "file_test_support.h"
#include "platform/file_rewrite.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using valdex::FileDescriptor;
using valdex::FileResult;
using valdex::Links;
using valdex::RewriteFileSafely;
using valdex::test::FileEntry;
using valdex::test::FolderSnapshot;
using valdex::test::HoldLock;
using valdex::test::SnapshotOf;
using valdex::test::WriteTextFile;

constexpr const char* kNewText = "new text\r\n";

// Sets the mode by chmod after the text is written, since the umask does not apply to chmod and a
// file already at 0444 could not be opened for writing by an ordinary user.
void WriteFileWithMode(const std::string& path, const std::string& text, mode_t mode) {
    WriteTextFile(path, text);
    ::chmod(path.c_str(), mode);
}

// Links made by this process belong to this user; lchown gives one to someone else.
void GiveToAnotherUser(const std::string& link) {
    // A failed ASSERT_EQ returns without a value, which only a void function can do, so it sits
    // here and not in the prepare functions that return a descriptor.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0) << std::strerror(errno);
}

// A fresh working folder with a known umask, so that the modes of new files are known.
class RewriteTest : public ::testing::Test {
  protected:
    // The umask belongs to the whole process, so the old one is kept and put back for the tests
    // that follow.
    RewriteTest() : m_previousUmask(::umask(022)) {}
    ~RewriteTest() override { ::umask(m_previousUmask); }

    valdex::test::ScopedWorkDir m_dir;
    valdex::test::HangGuard m_hangGuard;

  private:
    mode_t m_previousUmask;
};

struct ReplaceRow {
    const char* name;
    std::optional<mode_t> modeBefore; // none: there is no file yet
    // With the umask at 022 a new file gets 0666 less 022, that is 0644, while an existing file at
    // 0666 must come out at 0666 and not at 0644.
    mode_t modeAfter;
};

const ReplaceRow kReplaceRows[] = {
    {"NewFileGetsTheModeOfAnyNewFile", std::nullopt, 0644},
    {"ExistingFileKeepsItsMode", 0640, 0640},
    {"ExistingFileKeepsBitsTheUmaskWouldClear", 0666, 0666},
};

class ReplaceTest : public RewriteTest, public ::testing::WithParamInterface<ReplaceRow> {};

TEST_P(ReplaceTest, LeavesOnlyTheNewTextWithItsMode) {
    // The 5000 old bytes are far more than the 10 of the new text, so a rewrite that left the tail
    // of the old file would be seen.
    if (GetParam().modeBefore)
        WriteFileWithMode("a.txt", std::string(5000, 'o'), *GetParam().modeBefore);
    const FileResult result = RewriteFileSafely("a.txt", kNewText, Links::Refuse);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(SnapshotOf("."),
              (FolderSnapshot{{"a.txt", FileEntry(GetParam().modeAfter, kNewText)}}));
}

INSTANTIATE_TEST_SUITE_P(Files, ReplaceTest, ::testing::ValuesIn(kReplaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

std::string ReadOnlyReason(const std::string& path) {
    // Root may open any file for writing; the mode alone tells it the file is read-only.
    return path + (::geteuid() == 0 ? ": is read-only" : ": Permission denied");
}

struct RefusalRow {
    const char* name;
    const char* path;
    Links links;
    // Puts the files in place; the descriptor returned is held through the rewrite.
    FileDescriptor (*prepare)();
    // A string and not a literal pointer, because ReadOnlyReason builds some of the reasons at run
    // time from the effective user.
    std::string reason;
    bool needsRoot;
};

const RefusalRow kRefusals[] = {
    // A dangling a.txt once made the collector create a file wherever the link pointed.
    {"DanglingLink", "a.txt", Links::Refuse,
     [] {
         fs::create_directory("elsewhere");
         fs::create_symlink("elsewhere/planted.txt", "a.txt");
         return FileDescriptor();
     },
     "a.txt: is a symbolic link", false},
    {"LinkToAFile", "a.txt", Links::Refuse,
     [] {
         WriteTextFile("real.txt", "earlier\r\n");
         fs::create_symlink("real.txt", "a.txt");
         return FileDescriptor();
     },
     "a.txt: is a symbolic link", false},
    {"LinkOwnedByAnotherUser", "valdex4.ini", Links::FollowOwn,
     [] {
         WriteTextFile("shared.ini", "PORT=COM1\r\n");
         fs::create_symlink("shared.ini", "valdex4.ini");
         GiveToAnotherUser("valdex4.ini");
         return FileDescriptor();
     },
     "valdex4.ini: is a symbolic link owned by another user", true},
    {"LinkFurtherAlongOwnedByAnotherUser", "valdex4.ini", Links::FollowOwn,
     [] {
         WriteTextFile("shared.ini", "PORT=COM1\r\n");
         fs::create_symlink("shared.ini", "hop");
         fs::create_symlink("hop", "valdex4.ini");
         // The first link stays this user's own and only the second is given away, so checking
         // valdex4.ini alone would let the rewrite through; the reason names hop, the link at
         // fault.
         GiveToAnotherUser("hop");
         return FileDescriptor();
     },
     "hop: is a symbolic link owned by another user", true},
    {"Fifo", "a.txt", Links::Refuse,
     [] {
         ::mkfifo("a.txt", 0644);
         return FileDescriptor();
     },
     "a.txt: is not a regular file", false},
    {"Folder", "a.txt", Links::Refuse,
     [] {
         fs::create_directory("a.txt");
         return FileDescriptor();
     },
     "a.txt: is not a regular file", false},
    {"ReadOnlyFile", "a.txt", Links::Refuse,
     [] {
         WriteFileWithMode("a.txt", "earlier\r\n", 0444);
         return FileDescriptor();
     },
     ReadOnlyReason("a.txt"), false},
    {"ReadOnlyFileBehindAnOwnLink", "valdex4.ini", Links::FollowOwn,
     [] {
         // The expected reason names shared.ini: the link is followed first, and it is the file at
         // its end whose mode is judged.
         WriteFileWithMode("shared.ini", "PORT=COM1\r\n", 0444);
         fs::create_symlink("shared.ini", "valdex4.ini");
         return FileDescriptor();
     },
     ReadOnlyReason("shared.ini"), false},
    {"LockedByAnotherProgram", "a.txt", Links::Refuse,
     [] {
         WriteTextFile("a.txt", "earlier\r\n");
         return HoldLock("a.txt");
     },
     "a.txt: is locked by another program", false},
};

class RefusalTest : public RewriteTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(RefusalTest, FailsWithItsReasonAndChangesNothing) {
    // Has to come before prepare, where the change of owner would fail for an ordinary user.
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    const FileDescriptor holder = GetParam().prepare();
    const FolderSnapshot before = SnapshotOf(".");
    const FileResult result = RewriteFileSafely(GetParam().path, kNewText, GetParam().links);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_EQ(SnapshotOf("."), before);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnLinkRow {
    const char* name;
    // Puts the links and the shared file in place.
    void (*prepare)();
    const char* sharedFile;
};

const OwnLinkRow kOwnLinks[] = {
    {"RelativeLinkIntoAnotherFolder",
     [] {
         fs::create_directory("shared");
         WriteFileWithMode("shared/valdex4.ini", "PORT=COM1\r\n", 0664);
         fs::create_symlink("shared/valdex4.ini", "valdex4.ini");
     },
     "shared/valdex4.ini"},
    {"AbsoluteLink",
     [] {
         fs::create_directory("shared");
         WriteFileWithMode("shared/valdex4.ini", "PORT=COM1\r\n", 0664);
         fs::create_symlink(fs::absolute("shared/valdex4.ini"), "valdex4.ini");
     },
     "shared/valdex4.ini"},
    // Each link's relative target is taken from the folder that link lies in.
    {"ChainOfLinksThroughFolders",
     [] {
         fs::create_directories("links");
         fs::create_directories("shared");
         WriteFileWithMode("shared/site.ini", "PORT=COM1\r\n", 0664);
         // Taken from the folder links, this target is shared/site.ini in the working folder;
         // taken from the working folder itself, it would lie outside it.
         fs::create_symlink("../shared/site.ini", "links/current.ini");
         fs::create_symlink("links/current.ini", "valdex4.ini");
     },
     "shared/site.ini"},
};

class OwnLinkTest : public RewriteTest, public ::testing::WithParamInterface<OwnLinkRow> {};

TEST_P(OwnLinkTest, RewritesTheSharedFileAndKeepsTheLinks) {
    GetParam().prepare();
    FolderSnapshot expected = SnapshotOf(".");
    // Only the shared file's entry may differ, so the links must keep their targets. Its mode of
    // 0664 has the group write bit that the umask would clear to give 0644, so the comparison also
    // shows that the old mode is carried over.
    expected[GetParam().sharedFile] = FileEntry(0664, kNewText);
    const FileResult result = RewriteFileSafely("valdex4.ini", kNewText, Links::FollowOwn);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(SnapshotOf("."), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, OwnLinkTest, ::testing::ValuesIn(kOwnLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// A small tmpfs in the working folder that a large text cannot fit on.
class FullDiskTest : public RewriteTest {
  protected:
    void SetUp() override {
        fs::create_directory(kDisk);
        if (::mount("tmpfs", kDisk, "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        m_mounted = true;
    }

    // Also runs after SetUp has skipped the test, so m_mounted tells whether there is anything to
    // unmount. It runs before the fixture's members are destroyed, so the unmount comes before
    // m_dir goes.
    void TearDown() override {
        if (m_mounted)
            ::umount(kDisk);
    }

    static constexpr const char* kDisk = "disk";

  private:
    bool m_mounted = false;
};

TEST_F(FullDiskTest, RewriteFailsWithTheReasonAndKeepsTheOldFile) {
    WriteTextFile("disk/a.txt", "earlier\r\n");
    const FolderSnapshot before = SnapshotOf(kDisk);
    // The text is 256 KiB against a disk of 64 KiB, so the space must run out; the snapshot then
    // shows that the old file survives and no partial temporary is left.
    const FileResult result =
        RewriteFileSafely("disk/a.txt", std::string(256 * 1024, 'n'), Links::Refuse);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "disk/a.txt: cannot write the new text: No space left on device");
    EXPECT_EQ(SnapshotOf(kDisk), before);
}

} // namespace
