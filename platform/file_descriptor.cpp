/*
 * Owns a descriptor through moves and closing, with -1 meaning none, and wraps the system's read
 * and write calls in loops, since either may handle fewer bytes than asked.
 */
#include "file_descriptor.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace valdex {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held until now would leak if it were merely overwritten; its close error
        // is dropped here.
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FileDescriptor::close() {
    if (m_fd < 0)
        return 0;
    // Linux frees the descriptor even when close() fails, so it is never closed twice.
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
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

bool ReadAll(int fd, std::size_t largest, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // Text already present counts towards the limit. With largest 10 and 8 bytes held, a chunk
        // of 3 exceeds the 2 left and is not appended.
        if (static_cast<std::size_t>(got) > largest - text.size()) {
            errno = EFBIG;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace valdex
