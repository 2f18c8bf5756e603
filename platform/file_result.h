#pragma once

#include <string>

namespace valdex {

// What every operation of the file layer answers, instead of throwing: ok, or why not. The
// reason names the file and then gives the system's words (strerror) or ours, for the error file
// or the log as it stands, e.g. "c.txt: is a symbolic link" or
// "c.txt: cannot write the new text: No space left on device".
struct FileResult {
    bool ok = true;
    std::string reason;
};

} // namespace valdex
