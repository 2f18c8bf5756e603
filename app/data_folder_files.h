#pragma once

#include <array>
#include <string>
#include <vector>

namespace valdex {

// The count archive, and the companions SQLite keeps beside it under these names.
inline constexpr const char* kArchiveFileName = "counts.sqlite";
inline constexpr std::array<const char*, 4> kArchiveFiles{
    kArchiveFileName, "counts.sqlite-wal", "counts.sqlite-shm", "counts.sqlite-journal"};

// The files of a data folder that belong to the program: the settings, the unit files, the error
// file, the activity log and the count archive with its companions.
std::vector<std::string> DataFolderFiles();

} // namespace valdex
