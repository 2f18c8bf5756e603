#pragma once

#include "platform/file_result.h"

#include <string_view>

namespace valdex {

// Writes all of text to standard output, going on after partial writes; the reason of a failure
// names standard output.
FileResult WriteStandardOutput(std::string_view text);

} // namespace valdex
