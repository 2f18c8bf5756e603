#pragma once

#include "platform/file_descriptor.h"
#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

// A regular file kept open for appending under an exclusive lock (the activity log).
class AppendOnlyFile final {
  public:
    AppendOnlyFile() = default;
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Creates the file if missing and keeps what it holds. Never follows a symbolic link; fails
    // for a special file, a folder the file cannot be created in, or while another process holds
    // the file.
    FileResult open(const std::string& path);
    FileResult append(std::string_view text);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.valid(); }

  private:
    FileDescriptor m_file;
    std::string m_path;
};

} // namespace valdex
