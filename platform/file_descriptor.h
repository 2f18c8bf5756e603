#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace valdex {

// An open file descriptor that is closed when the object goes.
class FileDescriptor final {
  public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Returns close()'s error number, 0 when it worked: some file systems (NFS) report a failed
    // write only there.
    int close();

  private:
    int m_fd;
};

// Writes all of text, going on after partial writes and interruptions. On failure errno says
// why.
bool WriteAll(int fd, std::string_view text);

// Reads fd to its end onto text, going on after interruptions. On failure errno says why: EFBIG
// once text would hold more than `largest` bytes.
bool ReadAll(int fd, std::size_t largest, std::string& text);

} // namespace valdex
