#pragma once

#include "count_archive.h"

#include <cstdint>
#include <string>

namespace valdex {

struct ExportReport {
    std::int64_t rows = 0;
};

// Writes the hours the filter covers as CSV to path ("-": standard output), under a header
// line, each row naming the store. A file is replaced atomically: on failure the old file stays
// and nothing half-written is left.
ArchiveResult ExportCsv(const CountArchive& archive, const HourFilter& filter,
                        const std::string& store, const std::string& path, ExportReport& report);

} // namespace valdex
