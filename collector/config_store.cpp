/*
 * Moves settings and run records between the configuration file and the program's structures. Each
 * save loads the whole text, changes its keys in memory and hands it to SaveConfigText, so a file
 * that cannot be loaded is not written either.
 */
#include "config_store.h"

#include "config/config_text.h"
#include "config/problem_report.h"
#include "platform/file_rewrite.h"

namespace valdex {
namespace {

void SaveConfigText(const std::string& text) {
    const FileResult written = RewriteFileSafely(kConfigFileName, text, Links::FollowOwn);
    if (!written.ok)
        ReportProblem(written.reason);
}

} // namespace

// The reason goes with the message box that follows, not on a line of its own.
FileResult ReadStoredConfig(StoredConfig& config) {
    std::string text;
    FileResult loaded = LoadConfigText(text);
    if (!loaded.ok)
        return loaded;
    ConfigValues values;
    const ConfigRead read = ReadConfigValues(text, values);
    if (!read.ok)
        return {false, std::string(kConfigFileName) + ": " + read.missingKey +
                           " is missing or has no value"};
    // Nothing in config is set before both checks have passed, so a failed read leaves it as it
    // was.
    config.settings = values;
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        const auto slot = static_cast<std::size_t>(letter - kFirstUnit);
        const std::string value = GetConfigValue(text, LastDumpKey(letter));
        config.lastDumpText[slot] = value;
        // A unit without a stored time gets a default LastDump, which replaces whatever the slot
        // held.
        config.lastDump[slot] =
            value.empty() ? LastDump{}
                          : ReadLastDump(value, GetConfigValue(text, LastDumpAtKey(letter)));
    }
    return {};
}

FileResult SaveSettingsToConfig(const ConfigValues& settings) {
    std::string text;
    FileResult loaded = LoadConfigText(text);
    if (!loaded.ok)
        return loaded;
    WriteSettingsKeys(text, settings);
    SaveConfigText(text);
    // This is also the result when the rewrite failed: SaveConfigText has reported that, and only
    // a failed load reaches the caller.
    return {};
}

void SaveRunToConfig(const RunRecords& records) {
    // Tested before the load, so a run with no dump times to save leaves the file untouched.
    const std::optional<std::array<CalTime, kUnitSlots>> dumpTimes = SavedDumpTimes(records);
    if (!dumpTimes)
        return;
    std::string text;
    const FileResult loaded = LoadConfigText(text);
    if (!loaded.ok)
        return ReportProblem(loaded.reason);
    ApplyRunRecords(text, *dumpTimes, records.unitsFound);
    SaveConfigText(text);
}

} // namespace valdex
