/*
 * Opens and locks a file, then reads it whole; the descriptor closes on every return.
 */
#include "exclusive_file.h"

#include "platform/file_reasons.h"
#include "platform/locked_open.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace valdex {

FileResult ReadFileExclusive(const std::string& path, std::string& contents) {
    FileDescriptor file;
    if (FileResult opened = OpenLocked(path, O_RDONLY, file); !opened.ok)
        return opened;
    // A failed read can leave part of the file here, so the caller's string stays untouched.
    std::string text;
    if (!ReadAll(file.get(), text.max_size(), text))
        return SystemFailure(path, errno);
    contents = std::move(text);
    return {};
}

} // namespace valdex
