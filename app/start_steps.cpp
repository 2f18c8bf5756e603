#include "start_steps.h"

#include "app/process_closer.h"
#include "config/config_text.h"
#include "config/unit_letters.h"
#include "counts/unit_file.h"
#include "platform/leftover_temporaries.h"
#include "platform/processes.h"
#include "platform/work_folder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace valdex {

void CloseOlderCopies() {
    CProcessCloser closer(DescribeThisCopy());
    while (closer.CloseProcess(OwnImageName())) {
    }
}

void RemoveLeftoversOfKilledRewrites() {
    int removed = 0;
    const FileResult result = RemoveLeftoverTemporaries(".", removed);
    if (!result.ok)
        std::fprintf(stderr, "valdex4: %s\n", result.reason.c_str());
}

namespace {

// The files of a data folder that belong to the program: the settings, the unit files, the error
// file, the activity log and the count archive with the companions SQLite keeps beside it.
std::vector<std::string> DataFolderFiles() {
    std::vector<std::string> files{kConfigFileName};
    for (char unit = kFirstUnit; unit <= kLastUnit; ++unit)
        files.push_back(UnitFileName(unit));
    for (const char* name : {"error.txt", "log.all", "counts.sqlite", "counts.sqlite-wal",
                             "counts.sqlite-shm", "counts.sqlite-journal"})
        files.emplace_back(name);
    return files;
}

} // namespace

void ShareFilesWithFolderGroup() {
    const FileResult shared = ShareWithFolderGroup(DataFolderFiles());
    if (!shared.ok)
        std::fprintf(stderr, "valdex4: %s\n", shared.reason.c_str());
}

} // namespace valdex
