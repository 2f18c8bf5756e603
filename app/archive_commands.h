#pragma once

#include "archive/count_archive.h"

#include <string>

namespace valdex {

// The archive's commands, run instead of a poll run: they open no port and take over no
// running copy. Each returns the program's exit status and says on standard error what it did
// or why it could not.

// Writes the archived hours the filter covers as CSV to path ("-": standard output), each with
// the store's name from valdex4.ini.
int ExportArchiveAsCsv(const std::string& path, const HourFilter& filter);

// Brings the unit files of the working folder into the archive.
int ImportUnitFilesIntoArchive();

} // namespace valdex
