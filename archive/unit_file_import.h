#pragma once

#include "count_archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace valdex {

struct ImportReport {
    int files = 0;          // unit files imported
    std::int64_t hours = 0; // their hours
    // One line per file left out: "c.txt: line 7: the hour is not a number from 0 to 23".
    std::vector<std::string> problems;
};

// Brings a.txt..p.txt found in folder into the archive as one run. Each file's labels are dated
// from its modification time, when its collection was written; its hours are saved with the
// outcome "imported" and no dump, replacing hours archived before; a raw file (the dump as
// received) is kept as a raw dump with the outcome "imported raw" and no hours. A file that cannot
// be read or parsed is left out and named in problems; the others are still imported.
ArchiveResult ImportUnitFiles(CountArchive& archive, const std::string& folder,
                              ImportReport& report);

} // namespace valdex
