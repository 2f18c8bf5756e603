/*
 * Steps that a start runs around its collection; none returns a result, and a file step that fails
 * prints its reason and lets the caller go on.
 */
#include "start_steps.h"

#include "app/data_folder_files.h"
#include "app/process_closer.h"
#include "platform/leftover_temporaries.h"
#include "platform/processes.h"
#include "platform/work_folder.h"

#include <cstdio>
#include <string>

namespace valdex {

void CloseOlderCopies() {
    CProcessCloser closer(DescribeThisCopy());
    // CloseProcess also returns false when a copy could not be ended, so such a copy stops the
    // loop instead of being tried forever.
    while (closer.CloseProcess(OwnImageName())) {
    }
}

void RemoveLeftoversOfKilledRewrites() {
    int removed = 0;
    // The current folder is searched, so the program must already be in its data folder.
    const FileResult result = RemoveLeftoverTemporaries(".", removed);
    if (!result.ok)
        std::fprintf(stderr, "valdex4: %s\n", result.reason.c_str());
}

void ShareFilesWithFolderGroup() {
    const FileResult shared = ShareWithFolderGroup(DataFolderFiles());
    if (!shared.ok)
        std::fprintf(stderr, "valdex4: %s\n", shared.reason.c_str());
}

} // namespace valdex
