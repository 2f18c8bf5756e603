/*
 * Builds the list of names afresh on each call, with one unit file name for each letter from
 * kFirstUnit up to and including kLastUnit.
 */
#include "data_folder_files.h"

#include "config/config_text.h"
#include "config/unit_letters.h"
#include "counts/unit_file.h"

namespace valdex {

std::vector<std::string> DataFolderFiles() {
    std::vector<std::string> files{kConfigFileName};
    for (char unit = kFirstUnit; unit <= kLastUnit; ++unit)
        files.push_back(UnitFileName(unit));
    files.emplace_back("error.txt");
    files.emplace_back("log.all");
    files.insert(files.end(), kArchiveFiles.begin(), kArchiveFiles.end());
    return files;
}

} // namespace valdex
