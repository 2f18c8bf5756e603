#include "archive_commands.h"

#include "app/start_steps.h"
#include "archive/csv_export.h"
#include "archive/unit_file_import.h"
#include "config/config_keys.h"
#include "config/config_text.h"
#include "config/problem_report.h"

#include <unistd.h>

namespace valdex {
namespace {

constexpr const char* kArchiveFileName = "counts.sqlite";

// The store's name for the export; a folder without a readable valdex4.ini exports none.
std::string StoreName() {
    std::string text;
    if (!LoadConfigText(text).ok)
        return {};
    return GetConfigValue(text, keys::kStore);
}

} // namespace

// A folder without an archive has nothing to export; it is not created empty.
int ExportArchiveAsCsv(const std::string& path, const HourFilter& filter) {
    if (::access(kArchiveFileName, F_OK) != 0) {
        ReportProblem(std::string(kArchiveFileName) + ": there is no count archive in this folder");
        return kArchiveFailed;
    }
    CountArchive archive;
    ArchiveResult result = archive.open(kArchiveFileName);
    ExportReport report;
    if (result.ok)
        result = ExportCsv(archive, filter, StoreName(), path, report);
    if (!result.ok) {
        ReportProblem(result.reason);
        return kArchiveFailed;
    }
    ReportOutcome(std::to_string(report.rows) + " hours exported to " +
                  (path == "-" ? std::string("standard output") : path));
    return kEndedNormally;
}

// A unit file that could not be imported is named with its reason; the others are imported
// all the same, and the status says that not everything came in.
int ImportUnitFilesIntoArchive() {
    CountArchive archive;
    ArchiveResult result = archive.open(kArchiveFileName);
    ImportReport report;
    if (result.ok)
        result = ImportUnitFiles(archive, ".", report);
    if (!result.ok) {
        ReportProblem(result.reason);
        return kArchiveFailed;
    }
    for (const std::string& problem : report.problems)
        ReportProblem(problem);
    ReportOutcome(std::to_string(report.hours) + " hours of " + std::to_string(report.files) +
                  " unit files imported into " + kArchiveFileName);
    return report.problems.empty() ? kEndedNormally : kArchiveFailed;
}

} // namespace valdex
