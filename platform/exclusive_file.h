#pragma once

#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

// Reads a whole existing regular file while holding an exclusive lock on it; contents is only
// set when the read worked. Fails at once, without waiting, for a missing or unreadable file, a
// FIFO, folder or device ("is not a regular file"), or a file another process holds ("is locked
// by another program"). Symbolic links are followed.
FileResult ReadFileExclusive(const std::string& path, std::string& contents);

} // namespace valdex
