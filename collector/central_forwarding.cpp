#include "archive/central_archive.h"
#include "collector.h"
#include "config/problem_report.h"
#include "platform/zone_name.h"

namespace valdex {

// The hours not yet at the chain's central archive go there now; those it does not commit
// stay marked unsent in the local archive for the next run. Either way standard error and the
// log say what happened. A server that stops answering holds the run no longer than the
// forwarding's time limit, and a close request ends the forwarding at once.
void Collector::forwardToCentral() {
    if (m_settings.centralArchive.empty() || !m_runArchive.open().ok)
        return;
    ForwardReport report;
    const std::string zone = m_settings.timeZone.empty() ? LocalZoneName() : m_settings.timeZone;
    ForwardLimits limits;
    limits.stopFd = m_closeRequestFd;
    const ArchiveResult forwarded =
        ForwardUnsentHours(m_runArchive.archive(),
                           {m_settings.centralArchive, m_settings.store, zone}, report, limits);
    std::string outcome;
    if (forwarded.ok)
        outcome = "central archive: " + std::to_string(report.sent) + " hours forwarded";
    else
        outcome = "central archive not reached, " + std::to_string(report.waiting) +
                  " hours wait for the next run: " + forwarded.reason;
    ReportOutcome(outcome);
    LogText((forwarded.ok ? "//// " : "!!!! ") + outcome + "\r\n");
}

} // namespace valdex
