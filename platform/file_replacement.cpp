#include "file_replacement.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

// Root may open files whose mode forbids writing; the program still treats them as read-only.
bool ModeAllowsWriting(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Opening a device can act on it (a tape rewinds), so anything but a regular file is refused
// by a look at the path first.
FileResult RefuseUnlessRegular(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return SystemFailure(path, errno);
    if (!S_ISREG(info.st_mode))
        return FileFailure(path, kIsNotRegularFile);
    return {};
}

// Opens and locks the file being replaced, and gives its permissions for the new one.
FileResult OpenOldFile(const std::string& path, FileDescriptor& old, mode_t& mode) {
    if (FileResult regular = RefuseUnlessRegular(path); !regular.ok)
        return regular;
    // O_WRONLY: a file this user may not write is not replaced either.
    if (FileResult opened = OpenLocked(path, O_WRONLY | O_NOFOLLOW, old); !opened.ok)
        return opened;
    struct stat info {};
    if (::fstat(old.get(), &info) != 0)
        return SystemFailure(path, errno);
    if (!ModeAllowsWriting(info.st_mode))
        return FileFailure(path, kIsReadOnly);
    mode = info.st_mode & 07777;
    return {};
}

// The rename is only safe from a crash once the folder that records it is on disk.
FileResult SyncFolderOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    const FileDescriptor listing(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid() || ::fsync(listing.get()) != 0)
        return FileFailure(target, "was replaced, but its folder could not be flushed to disk: " +
                                       SystemReason(errno));
    return {};
}

} // namespace

FileResult FileReplacement::open(const std::string& path, Links links) {
    if (FileResult found = FindRewriteTarget(path, links, m_target); !found.ok)
        return found;
    if (m_target.exists) {
        mode_t mode = 0;
        if (FileResult opened = OpenOldFile(m_target.path, m_old, mode); !opened.ok)
            return opened;
        m_oldMode = mode;
    }
    return m_scratch.create(m_target.path);
}

FileResult FileReplacement::write(std::string_view text) {
    if (!WriteAll(m_scratch.fd(), text))
        return FileFailure(m_target.path, "cannot write the new text: " + SystemReason(errno));
    return {};
}

FileResult FileReplacement::commit() {
    if (m_oldMode && ::fchmod(m_scratch.fd(), *m_oldMode) != 0)
        return FileFailure(m_target.path, "cannot keep its permissions: " + SystemReason(errno));
    if (::fsync(m_scratch.fd()) != 0)
        return FileFailure(m_target.path,
                           "cannot flush the new text to disk: " + SystemReason(errno));
    if (FileResult replaced = m_scratch.replaceTarget(); !replaced.ok)
        return replaced;
    return SyncFolderOf(m_target.path);
}

} // namespace valdex
