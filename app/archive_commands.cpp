#include "archive_commands.h"

#include "app/data_folder_files.h"
#include "app/start_steps.h"
#include "archive/csv_export.h"
#include "archive/unit_file_import.h"
#include "config/config_keys.h"
#include "config/config_text.h"
#include "config/problem_report.h"
#include "platform/own_file.h"

#include <string_view>

namespace valdex {
namespace {

// The store's name for the export; a folder without a readable valdex4.ini exports none.
std::string StoreName() {
    std::string text;
    if (!LoadConfigText(text).ok)
        return {};
    return GetConfigValue(text, keys::kStore);
}

// SQLite follows a symbolic link in place of the archive or a companion and would create or
// write the file it points to; such a link, or anything else but a regular file, is refused.
// archiveExists tells whether the archive is there.
ArchiveResult CheckArchiveFiles(bool& archiveExists) {
    archiveExists = false;
    for (const char* name : kArchiveFiles) {
        bool exists = false;
        if (FileResult found = FindOwnFile(name, exists); !found.ok)
            return {false, found.reason};
        if (std::string_view(name) == kArchiveFileName)
            archiveExists = exists;
    }
    return {};
}

} // namespace

// A folder without an archive has nothing to export; it is not created empty.
int ExportArchiveAsCsv(const std::string& path, const HourFilter& filter) {
    bool archiveExists = false;
    ArchiveResult result = CheckArchiveFiles(archiveExists);
    if (result.ok && !archiveExists)
        result = {false,
                  std::string(kArchiveFileName) + ": there is no count archive in this folder"};
    ExportReport report;
    if (result.ok)
        // An export never writes one of the program's own files.
        result = ExportCsv(kArchiveFileName, filter, StoreName(), path, DataFolderFiles(), report);
    if (!result.ok) {
        ReportProblem(result.reason);
        return kArchiveFailed;
    }
    ReportOutcome(std::to_string(report.rows) + " hours exported to " +
                  (path == "-" ? std::string("standard output") : path));
    return kEndedNormally;
}

// A unit file that could not be imported, and an hour of one that was left out, are named with
// the reason; the others are imported all the same, and the status says that not everything
// came in.
int ImportUnitFilesIntoArchive() {
    bool archiveExists = false;
    ArchiveResult result = CheckArchiveFiles(archiveExists);
    CountArchive archive;
    if (result.ok)
        result = archive.open(kArchiveFileName);
    ImportReport report;
    if (result.ok)
        result = ImportUnitFiles(archive, ".", report);
    if (!result.ok) {
        ReportProblem(result.reason);
        return kArchiveFailed;
    }
    for (const std::string& problem : report.problems)
        ReportProblem(problem);
    std::string outcome = std::to_string(report.hours) + " hours of " +
                          std::to_string(report.files) + " unit files imported into " +
                          kArchiveFileName;
    if (report.alreadyArchived > 0)
        outcome += "; " + std::to_string(report.alreadyArchived) +
                   " hours were archived already and stay as they were";
    ReportOutcome(outcome);
    return report.problems.empty() ? kEndedNormally : kArchiveFailed;
}

} // namespace valdex
