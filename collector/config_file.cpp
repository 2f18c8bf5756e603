#include "collector.h"
#include "config/config_text.h"
#include "config/problem_report.h"

namespace valdex {

// The reason goes with the message box that follows, not on a line of its own.
FileResult Collector::ReadConfigFile() {
    std::string text;
    FileResult loaded = LoadConfigText(text);
    if (!loaded.ok)
        return loaded;
    ConfigValues values;
    const ConfigRead read = ReadConfigValues(text, values);
    if (!read.ok)
        return {false, std::string(kConfigFileName) + ": " + read.missingKey +
                           " is missing or has no value"};
    m_settings = values;
    if (m_settings.logAll)
        OpenActivityLog();
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        const std::string value = GetConfigValue(text, LastDumpKey(letter));
        if (value.empty())
            continue;
        m_lastDump[static_cast<std::size_t>(letter - kFirstUnit)] =
            ReadLastDump(value, GetConfigValue(text, LastDumpAtKey(letter)));
        LogText("//// Last Dump:" + value + "\r\n");
    }
    return {};
}

void Collector::SaveSettingsToConfig() {
    std::string text;
    const FileResult loaded = LoadConfigText(text);
    if (!loaded.ok) {
        m_events.messageBox("Couldn't find valdex4.ini", MessageKind::Error, loaded.reason);
        return;
    }
    ApplySettings(text, m_settings);
    saveConfigText(text);
}

void Collector::SaveRunToConfig() {
    const RunRecords& records = m_pollRun.records();
    if (records.unitCount == 0 || !records.anyDumpDone)
        return;
    std::string text;
    const FileResult loaded = LoadConfigText(text);
    if (!loaded.ok)
        return ReportProblem(loaded.reason);
    // Only a unit whose dump was saved moves its last-dump time on: the next run counts that
    // unit's hours from it, so hours never saved must stay after it.
    std::array<CalTime, kUnitSlots> dumpTimes{};
    for (std::size_t unit = 0; unit < dumpTimes.size(); ++unit) {
        if (records.unitDone[unit] && records.unitDumped[unit])
            dumpTimes[unit] = records.newDumpTime[unit];
    }
    ApplyRunRecords(text, dumpTimes, records.unitsFound);
    saveConfigText(text);
}

// A configuration that cannot be rewritten keeps its old records: the next run collects the
// same hours again, so nothing is lost, and standard error says why.
void Collector::saveConfigText(const std::string& text) {
    const FileResult written = RewriteFileSafely(kConfigFileName, text, Links::FollowOwn);
    if (!written.ok)
        ReportProblem(written.reason);
}

} // namespace valdex
