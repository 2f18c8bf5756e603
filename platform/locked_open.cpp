#include "locked_open.h"

#include "platform/file_reasons.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace valdex {
namespace {

// open() says little about what was in the way; a look at the path says more.
FileResult OpenFailure(const std::string& path, int flags, int error) {
    const bool linkRefused = (flags & O_NOFOLLOW) != 0;
    struct stat info {};
    const int looked = linkRefused ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (looked != 0 && (flags & O_CREAT) != 0)
        return FileFailure(path, "cannot be created in its folder: " + SystemReason(error));
    if (looked != 0)
        return SystemFailure(path, error);
    if (S_ISLNK(info.st_mode))
        return FileFailure(path, kIsSymbolicLink);
    if (!S_ISREG(info.st_mode))
        return FileFailure(path, kIsNotRegularFile);
    return SystemFailure(path, error);
}

} // namespace

FileResult OpenLocked(const std::string& path, int flags, FileDescriptor& file) {
    // O_NONBLOCK lets a FIFO or device open at once, to be refused below, instead of waiting for
    // its other end; on a regular file it changes nothing.
    FileDescriptor opened(
        ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kNewFileMode));
    if (!opened.valid())
        return OpenFailure(path, flags, errno);
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0)
        return SystemFailure(path, errno);
    if (!S_ISREG(info.st_mode))
        return FileFailure(path, kIsNotRegularFile);
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? FileFailure(path, kIsLocked) : SystemFailure(path, errno);
    file = std::move(opened);
    return {};
}

} // namespace valdex
