#pragma once

#include <string>
#include <string_view>

namespace valdex {

// Reads a whole existing file while holding an exclusive lock on it. Fails when the file is
// missing, unreadable or locked by another process.
bool ReadFileExclusive(const std::string& path, std::string& contents);

// Replaces a file's contents so that a crash leaves either the old or the new file: the text
// goes to a temporary file in the same folder, is flushed to disk and renamed over the target,
// all while the target is locked. A target that cannot be opened for writing (read-only, or
// locked by another process) stays as it is and the call fails.
bool RewriteFileSafely(const std::string& path, std::string_view contents);

// A file kept open for appending under an exclusive lock (the activity log).
class AppendOnlyFile final {
  public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Creates the file if missing and keeps what it holds. Fails while another process holds it.
    bool open(const std::string& path);
    bool append(std::string_view text);
    void close();
    bool isOpen() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

} // namespace valdex
