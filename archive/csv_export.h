#pragma once

#include "count_archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace valdex {

struct ExportReport {
    std::int64_t rows = 0;
};

// Writes the hours the filter covers in the archive at archivePath as CSV to path ("-": standard
// output), under a header line, each row naming the store. A store's name is checked as the
// central archive checks it (CheckStoreName); an empty one is written empty. The archive is
// opened for reading only, after the store and the target passed, so an export never changes
// it and works beside a collection that is writing it, or on a file it may not write.
//
// The file is written only where nothing is yet or where a regular file is that this user may
// write: a symbolic link (dangling or not), FIFO, device or folder at path is refused and left as
// it is, and so is any of ownFiles, the program's own files, whether path names it by another
// spelling of its folder or is another name of the same file (a hard link). A file is replaced
// atomically: on failure the old file stays and nothing half-written is left.
ArchiveResult ExportCsv(const std::string& archivePath, const HourFilter& filter,
                        const std::string& store, const std::string& path,
                        const std::vector<std::string>& ownFiles, ExportReport& report);

} // namespace valdex
