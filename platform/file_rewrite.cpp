#include "exclusive_file.h"
#include "platform/file_reasons.h"
#include "platform/locked_open.h"
#include "platform/rewrite_target.h"
#include "platform/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

// Root may open files whose mode forbids writing; the program still treats them as read-only.
bool ModeAllowsWriting(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Opens and locks the file being replaced, and gives its permissions for the new one.
FileResult OpenOldFile(const std::string& path, FileDescriptor& old, mode_t& mode) {
    // O_WRONLY: a file this user may not write is not replaced either.
    if (FileResult opened = OpenLocked(path, O_WRONLY | O_NOFOLLOW, old); !opened.ok)
        return opened;
    struct stat info {};
    if (::fstat(old.get(), &info) != 0)
        return SystemFailure(path, errno);
    if (!ModeAllowsWriting(info.st_mode))
        return Failure(path, kIsReadOnly);
    mode = info.st_mode & 07777;
    return {};
}

FileResult FillTemporary(const TemporaryFile& scratch, const std::string& target,
                         std::string_view contents, std::optional<mode_t> oldMode) {
    if (!WriteAll(scratch.fd(), contents))
        return Failure(target, "cannot write the new text: " + SystemReason(errno));
    if (oldMode && ::fchmod(scratch.fd(), *oldMode) != 0)
        return Failure(target, "cannot keep its permissions: " + SystemReason(errno));
    if (::fsync(scratch.fd()) != 0)
        return Failure(target, "cannot flush the new text to disk: " + SystemReason(errno));
    return {};
}

// The rename is only safe from a crash once the folder that records it is on disk.
FileResult SyncFolderOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    const FileDescriptor listing(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid() || ::fsync(listing.get()) != 0)
        return Failure(target, "was replaced, but its folder could not be flushed to disk: " +
                                   SystemReason(errno));
    return {};
}

} // namespace

FileResult RewriteFileSafely(const std::string& path, std::string_view contents, Links links) {
    RewriteTarget target;
    if (FileResult found = FindRewriteTarget(path, links, target); !found.ok)
        return found;
    // The old file stays locked until the new one has taken its name.
    FileDescriptor old;
    std::optional<mode_t> oldMode;
    if (target.exists) {
        mode_t mode = 0;
        if (FileResult opened = OpenOldFile(target.path, old, mode); !opened.ok)
            return opened;
        oldMode = mode;
    }
    TemporaryFile scratch;
    if (FileResult created = scratch.create(target.path); !created.ok)
        return created;
    if (FileResult filled = FillTemporary(scratch, target.path, contents, oldMode); !filled.ok)
        return filled;
    if (FileResult replaced = scratch.replaceTarget(); !replaced.ok)
        return replaced;
    return SyncFolderOf(target.path);
}

} // namespace valdex
