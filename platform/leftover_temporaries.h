#pragma once

#include "platform/file_result.h"

#include <string>

namespace valdex {

// Removes from folder the temporary files that killed rewrites of this program's own files
// (valdex4.ini, error.txt, a.txt … p.txt) left behind: regular files named like one of them
// followed by a dot and six letters or digits. Links and folders with such names are left
// alone. removed gets how many files went; when one cannot be removed the others still are, and
// the result names the first that failed.
FileResult RemoveLeftoverTemporaries(const std::string& folder, int& removed);

} // namespace valdex
