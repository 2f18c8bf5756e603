#include "collector.h"
#include "config/problem_report.h"
#include "platform/local_time.h"

namespace valdex {
namespace {

constexpr const char* kLogFileName = "log.all";
constexpr const char* kErrorFileName = "error.txt";

std::string LogFailureLine() {
    return std::string("Failed to Open Log: ") + kLogFileName + "\r\n";
}

} // namespace

// A log that cannot be kept does not stop the collection: the counts matter more. It is tried
// once; the error file and standard error say why it is missing.
bool Collector::OpenActivityLog() {
    if (m_logUnavailable)
        return false;
    const FileResult opened = m_logFile.open(kLogFileName);
    if (!opened.ok) {
        m_logUnavailable = true;
        m_errorText += LogFailureLine();
        ReportProblem(opened.reason);
        return false;
    }
    const std::string started = FormatLocalTime(m_clock.now(), "%Y:%j:%H:%M");
    m_logFile.append("\r\n====================Program Started On:" + started +
                     "====================\r\n");
    return true;
}

void Collector::LogText(const std::string& text) {
    if (!m_settings.logAll)
        return;
    // LOG_ALL may have been switched on in the settings after start-up: the log opens then, so
    // the writes the flag asks for are kept.
    if (!m_logFile.isOpen() && !OpenActivityLog())
        return;
    m_logFile.append(text);
}

void Collector::startErrorText() {
    m_errorText = m_logUnavailable ? LogFailureLine() : std::string();
}

void Collector::WriteErrorFile() {
    if (m_errorText.empty())
        m_errorText.assign(1, '0');
    const FileResult written = RewriteFileSafely(kErrorFileName, m_errorText, Links::Refuse);
    if (!written.ok)
        ReportProblem(written.reason);
}

} // namespace valdex
