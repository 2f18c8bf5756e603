#pragma once

#include "count_archive.h"

#include <string>

namespace valdex {

// The store's name (STORE= in valdex4.ini) as the central archive and the CSV export take it:
// 1 to 64 characters of UTF-8 text, none of them a control character (category Cc) or an
// invisible format character (category Cf, such as U+202E, which turns the text after it
// around on screen). The reason begins with "STORE".
ArchiveResult CheckStoreName(const std::string& store);

} // namespace valdex
