/*
 * Carries settings between the configuration file and the dialog's members, and records a run's
 * dump times in the same file. Each save loads the file again, edits that text and hands it to
 * saveConfigText, so it starts from what is on disk now and not from a copy kept since start-up.
 * Load and write failures are reported on standard error, and a failed load ends the operation
 * before anything is changed.
 */
#include "config/config_text.h"
#include "config/config_values.h"
#include "config/problem_report.h"
#include "platform/exclusive_file.h"
#include "ui/CMainDlg.h"

bool CMainDlg::ReadConfigFile() {
    std::string text;
    const valdex::FileResult loaded = valdex::LoadConfigText(text);
    if (!loaded.ok) {
        valdex::ReportProblem(loaded.reason);
        return false;
    }
    valdex::ConfigValues values;
    const valdex::ConfigRead read = valdex::ReadConfigValues(text, values);
    if (!read.ok) {
        valdex::ReportProblem(std::string(valdex::kConfigFileName) + ": " + read.missingKey +
                              " is missing or has no value");
        return false;
    }
    // Members are assigned only after both the load and the reading of values succeeded, so a
    // false return leaves the former settings whole.
    m_portName = values.portName;
    m_baud = values.baud;
    m_dataBits = values.dataBits;
    m_parity = values.parity;
    m_stopBits = values.stopBits;
    m_handshaking = values.handshaking;
    m_timeoutMs = values.timeoutMs;
    m_unitsKnown = values.unitsKnown;
    m_storeHourStart = values.storeHourStart;
    m_storeHourEnd = values.storeHourEnd;
    m_logNonStoreHourEntrance = values.logNonStoreHourEntrance;
    m_logError = values.logError;
    m_logAll = values.logAll;
    m_debugMode = values.debugMode;
    m_boxVersion = values.boxVersion;
    m_autoExit = values.autoExit;
    m_autoExitMin = values.autoExitMin;

    // Starts the log even when no unit has a last dump to mention; LogText would otherwise open it
    // only at its first write. m_logAll has to be set by now, since LogText drops everything
    // without it.
    if (m_logAll)
        OpenActivityLog();
    for (char letter = 'a'; letter <= 'p'; ++letter) {
        const std::string value = valdex::GetConfigValue(text, valdex::LastDumpKey(letter));
        // A unit without a recorded dump keeps whatever its slot already holds.
        if (value.empty())
            continue;
        m_lastDumpTime[static_cast<std::size_t>(letter - 'a')] = valdex::ReadLastDumpTime(value);
        LogText("//// Last Dump:" + value + "\r\n");
    }
    return true;
}

void CMainDlg::SaveSettingsToConfig() {
    std::string text;
    const valdex::FileResult loaded = valdex::LoadConfigText(text);
    if (!loaded.ok) {
        valdex::ReportProblem(loaded.reason);
        // The box shows this fixed text whatever made the load fail; the actual reason goes to
        // standard error.
        m_messages->show("Couldn't find valdex4.ini");
        return;
    }
    valdex::ConfigValues values;
    values.portName = m_portName;
    values.baud = m_baud;
    values.dataBits = m_dataBits;
    values.parity = m_parity;
    values.stopBits = m_stopBits;
    values.handshaking = m_handshaking;
    values.timeoutMs = m_timeoutMs;
    values.storeHourStart = m_storeHourStart;
    values.storeHourEnd = m_storeHourEnd;
    values.logNonStoreHourEntrance = m_logNonStoreHourEntrance;
    values.logError = m_logError;
    values.logAll = m_logAll;
    values.debugMode = m_debugMode;
    values.boxVersion = m_boxVersion;
    values.autoExit = m_autoExit;
    values.autoExitMin = m_autoExitMin;
    valdex::ApplySettings(text, values);
    saveConfigText(text);
}

void CMainDlg::SaveRunToConfig() {
    // Without a unit and a finished dump the file is not touched at all, so the units-found key
    // also keeps its old value.
    if (m_unitCount == 0 || !m_anyDumpDone)
        return;
    std::string text;
    const valdex::FileResult loaded = valdex::LoadConfigText(text);
    if (!loaded.ok)
        return valdex::ReportProblem(loaded.reason);
    // Only a unit whose dump was saved moves its last-dump time on: the next run counts that
    // unit's hours from it, so hours never saved must stay after it.
    std::array<valdex::CalTime, 16> dumpTimes{};
    for (std::size_t unit = 0; unit < dumpTimes.size(); ++unit) {
        // Both flags are required. A unit that fails either keeps the zero from the
        // initialisation, which ApplyRunRecords skips: if 'a' passes and 'b' does not, only the
        // keys of 'a' change.
        if (m_unitDone[unit] && m_unitDumped[unit])
            dumpTimes[unit] = m_newDumpTime[unit];
    }
    valdex::ApplyRunRecords(text, dumpTimes, m_unitsFound);
    saveConfigText(text);
}

// A configuration that cannot be rewritten keeps its old records: the next run collects the
// same hours again, so nothing is lost, and standard error says why.
void CMainDlg::saveConfigText(const std::string& text) {
    // Callers get no result back, so a failed write shows only on standard error.
    const valdex::FileResult written =
        valdex::RewriteFileSafely(valdex::kConfigFileName, text, valdex::Links::FollowOwn);
    if (!written.ok)
        valdex::ReportProblem(written.reason);
}
