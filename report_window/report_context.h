#pragma once

#include "archive/count_archive.h"

#include <string>

namespace valdex {

// What the report views read: the archive, opened for reading, the store hours they shade and
// count dead sensors in, and the date the units table counts its recent days back from.
struct ReportContext {
    const CountArchive* archive = nullptr; // null or closed: the views show archiveProblem
    std::string archiveProblem;
    int storeHourStart = 8; // an hour h is a store hour when start <= h < end
    int storeHourEnd = 21;
    std::string today; // "YYYY-MM-DD"
};

// The store hours of the working folder's valdex4.ini, read without changing it; the context's
// defaults stay when the file or its keys are missing or held by a running collection.
void ReadStoreHours(ReportContext& context);

// Opens the working folder's count archive for reading into `archive`, or says why not.
void OpenReportArchive(CountArchive& archive, ReportContext& context);

} // namespace valdex
