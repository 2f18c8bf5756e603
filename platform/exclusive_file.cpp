#include "exclusive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex {
namespace {

class FdGuard final {
  public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

bool LockExclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Root may open files whose mode forbids writing; the program still treats them as read-only.
bool ModeAllowsWriting(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const FdGuard dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

bool ReadFileExclusive(const std::string& path, std::string& contents) {
    const FdGuard file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || !LockExclusive(file.get()))
        return false;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    contents = std::move(text);
    return true;
}

bool RewriteFileSafely(const std::string& path, std::string_view contents) {
    const FdGuard target(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (target.get() < 0 || !ModeAllowsWriting(target.get()) || !LockExclusive(target.get()))
        return false;
    struct stat info {};
    ::fstat(target.get(), &info);

    std::string temporary = path + ".XXXXXX";
    const FdGuard scratch(::mkstemp(temporary.data()));
    if (scratch.get() < 0)
        return false;
    const bool written = WriteAll(scratch.get(), contents) &&
                         ::fchmod(scratch.get(), info.st_mode & 07777) == 0 &&
                         ::fsync(scratch.get()) == 0;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

AppendOnlyFile::~AppendOnlyFile() {
    close();
}

bool AppendOnlyFile::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (!LockExclusive(fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool AppendOnlyFile::append(std::string_view text) {
    return isOpen() && WriteAll(m_fd, text);
}

void AppendOnlyFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace valdex
