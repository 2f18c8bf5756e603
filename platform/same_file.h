#pragma once

#include <string>

namespace valdex {

// Whether path names the file that `other` names, without following a symbolic link at either
// end: the same name in the same folder, whether or not a file is there yet (a folder reached
// through a link or by another spelling is the folder itself), or one file under two names (a
// hard link).
bool NamesSameFile(const std::string& path, const std::string& other);

} // namespace valdex
