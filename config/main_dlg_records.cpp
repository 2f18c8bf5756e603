#include "platform/local_time.h"
#include "ui/CMainDlg.h"

namespace {

constexpr const char* kLogFileName = "log.all";
constexpr const char* kErrorFileName = "error.txt";

} // namespace

bool CMainDlg::OpenActivityLog() {
    if (!m_logFile.open(kLogFileName).ok)
        return false;
    const std::string started = valdex::FormatLocalTime(m_clock->now(), "%Y:%j:%H:%M");
    m_logFile.append("\r\n====================Program Started On:" + started +
                     "====================\r\n");
    return true;
}

void CMainDlg::LogText(const std::string& text) {
    if (!m_logAll)
        return;
    // LOG_ALL may have been switched on in the settings after start-up: the log opens then, so
    // the writes the flag asks for are kept.
    if (!m_logFile.isOpen() && !OpenActivityLog())
        return;
    m_logFile.append(text);
}

void CMainDlg::WriteErrorFile() {
    if (m_errorText.empty())
        m_errorText.assign(1, '0');
    valdex::RewriteFileSafely(kErrorFileName, m_errorText, valdex::Links::Refuse);
}
