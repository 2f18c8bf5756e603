/*
 * Helpers that let the file tests hold locks, compare folders as maps of text and end a call that
 * hangs. SnapshotOf walks a folder and has EntryOf describe each entry without following links;
 * only regular files are opened, so a FIFO cannot block it.
 */
#include "file_test_support.h"

#include "tests/support/temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace valdex::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kHangLimitSeconds = 5;

std::string EntryOf(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::symlink:
        return "link to " + fs::read_symlink(path).string();
    case fs::file_type::regular:
        return FileEntry(static_cast<unsigned>(status.permissions()), ReadTextFile(path.string()));
    case fs::file_type::directory:
        return "folder";
    case fs::file_type::fifo:
        return "fifo";
    default:
        return "other";
    }
}

} // namespace

FolderSnapshot SnapshotOf(const std::string& folder) {
    FolderSnapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        snapshot[entry.path().lexically_relative(folder).string()] = EntryOf(entry.path());
    return snapshot;
}

// The mode is written as at least four octal digits: 0640 with the text "old" gives "file 0640:
// old".
std::string FileEntry(unsigned mode, const std::string& text) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    return std::string("file ") + octal + ": " + text;
}

FileDescriptor HoldLock(const std::string& path) {
    FileDescriptor holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(holder.valid());
    EXPECT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    return holder;
}

// The alarm signal ends the whole process by default. A process has one such timer, so a second
// guard would replace the first one's limit.
HangGuard::HangGuard() {
    ::alarm(kHangLimitSeconds);
}

HangGuard::~HangGuard() {
    ::alarm(0);
}

} // namespace valdex::test
