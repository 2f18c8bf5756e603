#pragma once

#include "config/config_values.h"
#include "config/last_dump.h"
#include "config/unit_letters.h"
#include "platform/file_result.h"
#include "polling/run_records.h"

#include <array>
#include <string>

namespace valdex {

// What a run takes from valdex4.ini: the settings and each unit's last dump, from which its
// hours are counted.
struct StoredConfig {
    ConfigValues settings;
    std::array<LastDump, kUnitSlots> lastDump{};
    // Each unit's LAST_DUMP_TIME as the file holds it, empty when it has none; the activity log
    // repeats them.
    std::array<std::string, kUnitSlots> lastDumpText{};
};

// Reads valdex4.ini; fails with the file's reason or the first missing key.
FileResult ReadStoredConfig(StoredConfig& config);

// Rewrites the settings keys of valdex4.ini and leaves the rest of it as it is. A file that
// cannot be read fails with its reason and is not created; one that cannot be rewritten keeps
// its old text, and standard error says why.
FileResult SaveSettingsToConfig(const ConfigValues& settings);

// Writes the run's records: the last dump of each unit whose dump was saved, and the letters
// found. A file that cannot be rewritten keeps its old records, so the next run collects the
// same hours again and nothing is lost; standard error says why.
void SaveRunToConfig(const RunRecords& records);

} // namespace valdex
