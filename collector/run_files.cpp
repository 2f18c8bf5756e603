/*
 * Keeps the activity log and collects the error text that is written out at the end. log() opens
 * the log at its first use; one failed open sets m_logUnavailable, which lasts for the object's
 * life and stops further attempts. startErrorText() puts the failure line back for each new run.
 */
#include "run_files.h"

#include "config/problem_report.h"
#include "platform/file_rewrite.h"
#include "platform/local_time.h"

namespace valdex {
namespace {

constexpr const char* kLogFileName = "log.all";
constexpr const char* kErrorFileName = "error.txt";

std::string LogFailureLine() {
    return std::string("Failed to Open Log: ") + kLogFileName + "\r\n";
}

} // namespace

bool RunFiles::openLog() {
    if (m_logUnavailable)
        return false;
    const FileResult opened = m_logFile.open(kLogFileName);
    if (!opened.ok) {
        m_logUnavailable = true;
        m_errorText += LogFailureLine();
        ReportProblem(opened.reason);
        return false;
    }
    // The stamp is year, day of the year, hour and minute: 5 March 2024 at 14:07 gives
    // 2024:065:14:07.
    const std::string started = FormatLocalTime(m_clock.now(), "%Y:%j:%H:%M");
    m_logFile.append("\r\n====================Program Started On:" + started +
                     "====================\r\n");
    return true;
}

// LOG_ALL may have been switched on in the settings after start-up: the log opens then, so the
// writes the flag asks for are kept.
void RunFiles::log(const std::string& text) {
    if (!m_settings.logAll)
        return;
    if (!m_logFile.isOpen() && !openLog())
        return;
    m_logFile.append(text);
}

void RunFiles::startErrorText() {
    m_errorText = m_logUnavailable ? LogFailureLine() : std::string();
}

void RunFiles::writeErrorFile() {
    // The "0" goes into m_errorText itself, so errorText() returns it too until startErrorText()
    // resets the text.
    if (m_errorText.empty())
        m_errorText.assign(1, '0');
    const FileResult written = RewriteFileSafely(kErrorFileName, m_errorText, Links::Refuse);
    if (!written.ok)
        ReportProblem(written.reason);
}

} // namespace valdex
