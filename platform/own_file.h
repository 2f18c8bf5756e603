#pragma once

#include "platform/file_result.h"

#include <string>

namespace valdex {

// Looks at a file of the program's own that another library opens by name (the count archive,
// which SQLite opens): exists tells whether one is there. A symbolic link in its place is
// refused as the run refuses one in place of its other files, since the opener would follow it;
// anything else but a regular file is refused too.
FileResult FindOwnFile(const std::string& path, bool& exists);

} // namespace valdex
