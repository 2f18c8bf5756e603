#include "collector.h"

#include "config/problem_report.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace valdex {
namespace {

// The status line after a port failure names the port and the system's reason, so the window
// does not look idle for no reason.
std::string PortStatus(const std::string& portName, const std::string& reason) {
    return "Port " + portName + " failed" + (reason.empty() ? "" : ": " + reason);
}

} // namespace

Collector::Collector(Services services, RunOptions options)
    : m_serial(services.serial), m_timers(services.timers), m_clock(services.clock),
      m_events(services.events), m_closeRequestFd(services.closeRequestFd), m_options(options),
      m_pollRun({m_serial, m_timers, m_clock, m_events, *this}, m_settings, m_options) {
    m_timers.onTimeout = [this](int id) { onTimer(id); };
}

// The exit steps, in their order.
Collector::~Collector() {
    if (m_serial.isOpen())
        m_serial.close();
    archiveUncollectedUnits();
    WriteErrorFile();
    SaveRunToConfig();
    endArchiveRun();
    forwardToCentral();
    m_logFile.close();
}

bool Collector::start() {
    const FileResult read = ReadConfigFile();
    if (!read.ok) {
        m_events.messageBox("Error Reading valdex4.ini", MessageKind::Error, read.reason);
        return false;
    }
    beginArchiveRun();
    if (!m_pollRun.StartPollRun())
        reportPortFailure();
    if (m_settings.autoExit)
        startAutoExitTimer();
    return true;
}

// A manual clock setting that the unit never finished leaves no timer to end it, so it does not
// hold the line against a new run.
bool Collector::collectNow() {
    if (m_pollRun.running()) {
        m_events.messageBox("Cannot Collect Now", MessageKind::Warning,
                            "a poll run or a loopback test is going; wait until the status line "
                            "says Ready");
        return false;
    }
    closeRunBooks();
    takeOverRunRecords();
    startErrorText();
    m_portFailed = false;
    m_unitsNotCollected = false;
    beginArchiveRun();
    if (m_pollRun.StartPollRun())
        return true;
    reportPortFailure();
    return false;
}

void Collector::notCollected(const std::string& what) {
    m_unitsNotCollected = true;
    ReportProblem(what);
}

void Collector::unitNotice(const std::string& what) {
    ReportOutcome(what);
}

void Collector::closeRunBooks() {
    archiveUncollectedUnits();
    SaveRunToConfig();
    endArchiveRun();
}

// As SaveRunToConfig writes them: the last dump of each unit whose dump was saved, and the
// letters found, when the run found a unit and received a dump.
void Collector::takeOverRunRecords() {
    const RunRecords& records = m_pollRun.records();
    if (records.unitCount == 0 || !records.anyDumpDone)
        return;
    for (std::size_t unit = 0; unit < m_lastDump.size(); ++unit) {
        if (!records.unitDone[unit] || !records.unitDumped[unit])
            continue;
        const CalTime readAt = records.newDumpTime[unit];
        m_lastDump[unit] = {readAt, ToLocalFields(readAt).utcOffsetSeconds};
    }
    m_settings.unitsKnown = records.unitsFound;
}

void Collector::onTimer(int id) {
    if (id == kAutoExitTimer)
        return m_events.quit();
    m_pollRun.OnTimer(id);
}

// Periods past the largest int cannot be timed; they are clamped to it.
void Collector::startAutoExitTimer() {
    const long long periodMs = static_cast<long long>(m_settings.autoExitMin) * 60000LL;
    m_timers.start(kAutoExitTimer,
                   static_cast<int>(std::clamp(periodMs, 0LL, static_cast<long long>(INT_MAX))));
}

// An unattended run cannot pick another port, so it ends with its exit steps, which write the
// failure into the error file; the quit, asked for first, also closes the message box. The
// operator's window stays open for the settings. What the error text already holds (a log that
// could not be opened) stays before the failure. The box carries the system's reason beside the
// design's text.
void Collector::reportPortFailure() {
    m_portFailed = true;
    const std::string message = "Failed to Open Port: " + m_settings.portName;
    m_errorText += message;
    const std::string reason = m_pollRun.lastPortError();
    m_events.statusChanged(PortStatus(m_settings.portName, reason));
    if (m_options.quitAfterRun)
        m_events.quit();
    m_events.messageBox(message, MessageKind::Error, reason);
    m_events.runEnded(false);
}

bool Collector::applySettings(const ConfigValues& chosen) {
    if (chosen.storeHourEnd <= chosen.storeHourStart) {
        m_events.messageBox("Store Hour end time should be later than start time",
                            MessageKind::Warning, {});
        return false;
    }
    const std::string oldPortName = m_settings.portName;
    m_settings = chosen;
    if (m_settings.portName != oldPortName) {
        m_serial.close();
        if (m_serial.open(m_settings.portName) != kSerialOk) {
            reportSetupFailure("Failed to open comm port:" + m_settings.portName);
            m_settings.portName = oldPortName;
            m_serial.open(m_settings.portName);
            return false;
        }
    }
    if (m_serial.setLine(m_settings.baud, m_settings.dataBits, m_settings.parity,
                         m_settings.stopBits) != kSerialOk ||
        m_serial.setHandshaking(m_settings.handshaking) != kSerialOk) {
        reportSetupFailure("Failed to setup comm port");
        return false;
    }
    SaveSettingsToConfig();
    if (!m_pollRun.running())
        m_events.statusChanged("Ready");
    return true;
}

// The port named in the settings is not usable: the box and the status line say why.
void Collector::reportSetupFailure(const std::string& message) {
    const std::string reason = m_serial.lastError();
    m_events.statusChanged(PortStatus(m_settings.portName, reason));
    m_events.messageBox(message, MessageKind::Error, reason);
}

} // namespace valdex
