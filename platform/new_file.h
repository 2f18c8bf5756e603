#pragma once

#include "platform/file_result.h"

#include <string>
#include <string_view>

namespace valdex {

// Creates the file at path, which must not exist yet, holding text, and flushes it to disk. An
// existing file, or a symbolic link even to nothing, is left as it is and the call fails; a file
// that could only be written in part is removed again.
FileResult CreateNewFile(const std::string& path, std::string_view text);

} // namespace valdex
