#include "work_folder.h"

#include "platform/file_descriptor.h"
#include "platform/file_reasons.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

// The group a folder lets in, or "" when it lets no group in or cannot be looked at.
std::string GroupLetIn(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_mode & S_IXGRP) == 0)
        return {};
    const group* entry = ::getgrgid(info.st_gid);
    return entry == nullptr ? std::string() : std::string(entry->gr_name);
}

bool InSharedFolder() {
    struct stat info {};
    return ::stat(".", &info) == 0 && (info.st_mode & S_ISGID) != 0;
}

// The owner's read and write access, given to the group as well.
mode_t WithOwnersAccessForGroup(mode_t mode) {
    return (mode & 07777) | ((mode & (S_IRUSR | S_IWUSR)) >> 3);
}

// Opened without following a link, and without waiting for the other end of a FIFO, so that only
// a regular file of this user's is changed.
FileResult ShareOwnFile(const std::string& name) {
    const FileDescriptor file(
        ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return {};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    const mode_t shared = WithOwnersAccessForGroup(info.st_mode);
    if (shared != (info.st_mode & 07777) && ::fchmod(file.get(), shared) != 0)
        return FileFailure(name,
                           "cannot be shared with the folder's group: " + SystemReason(errno));
    return {};
}

} // namespace

FileResult EnterFolder(const std::string& folder) {
    if (::chdir(folder.c_str()) == 0)
        return {};
    const int error = errno;
    FileResult failure = SystemFailure(folder, error);
    const std::string group = error == EACCES ? GroupLetIn(folder) : std::string();
    if (!group.empty())
        failure.reason += " (it is open to the group " + group +
                          "; a user added to that group may enter it from the next login)";
    return failure;
}

FileResult ShareWithFolderGroup(const std::vector<std::string>& names) {
    if (!InSharedFolder())
        return {};
    FileResult first;
    for (const std::string& name : names) {
        const FileResult shared = ShareOwnFile(name);
        if (first.ok && !shared.ok)
            first = shared;
    }
    return first;
}

} // namespace valdex
