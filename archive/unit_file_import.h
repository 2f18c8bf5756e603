#pragma once

#include "count_archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace valdex {

struct ImportReport {
    int files = 0;          // unit files imported
    std::int64_t hours = 0; // their hours new to the archive
    // Their hours the archive held already with the same count, left as they were.
    std::int64_t alreadyArchived = 0;
    // One line per file left out, and per hour left out of a file that was imported:
    // "c.txt: line 7: the hour is not a number from 0 to 23".
    std::vector<std::string> problems;
};

// Brings a.txt..p.txt found in folder into the archive as one run. Each file must be a regular
// file: a symbolic link, FIFO, device or folder in its place is refused unopened or unread. Each
// file's labels are dated from its modification time, when its collection was written (see
// ParseUnitFileText). Its hours are saved with the outcome "imported" and no dump; only hours
// the archive does not hold yet are added, unsent. An hour already archived keeps its row, its
// flags and its sent state: with the same count it is counted in alreadyArchived, with another
// it is named in problems. A raw file (the dump as received) is kept as a raw dump with the
// outcome "imported raw" and no hours. A file that cannot be read or parsed is left out and
// named in problems; the others are still imported.
ArchiveResult ImportUnitFiles(CountArchive& archive, const std::string& folder,
                              ImportReport& report);

} // namespace valdex
