#pragma once

#include "platform/clock.h"
#include "platform/file_result.h"

#include <cstddef>
#include <string>

namespace valdex {

// A regular file's whole text and when it was last modified.
struct RegularFileText {
    std::string text;
    CalTime modifiedAt = 0;
};

// Reads a regular file of at most `largest` bytes while holding an exclusive lock on it. It
// never follows a symbolic link and never waits for the other end of a FIFO or device: a link is
// refused as "is a symbolic link", anything else but a regular file as "is not a regular file",
// and a larger file as "is larger than N bytes". `read` is only set when the read worked.
FileResult ReadRegularFile(const std::string& path, std::size_t largest, RegularFileText& read);

} // namespace valdex
