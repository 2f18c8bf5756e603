#include "collector.h"

#include "collector/central_forwarder.h"
#include "collector/config_store.h"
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
    : m_serial(services.serial), m_autoExitTimer(services.autoExitTimer), m_clock(services.clock),
      m_events(services.events), m_closeRequestFd(services.closeRequestFd), m_options(options),
      m_files(m_clock, m_settings),
      m_pollRun({m_serial, services.pollTimers, m_clock, m_events, *this}, m_settings, m_options),
      m_dumpKeeper({m_clock, m_events, m_files, m_pollRun}, m_settings, m_options) {
    m_autoExitTimer.onTimeout = [this] { m_events.quit(); };
}

bool Collector::start() {
    const FileResult read = readConfig();
    if (!read.ok) {
        m_events.messageBox("Error Reading valdex4.ini", MessageKind::Error, read.reason);
        return false;
    }
    m_dumpKeeper.beginRun();
    if (!m_pollRun.StartPollRun())
        reportPortFailure();
    if (m_settings.autoExit)
        startAutoExitTimer();
    return true;
}

// The reason goes with the message box that follows, not on a line of its own.
FileResult Collector::readConfig() {
    StoredConfig stored;
    FileResult read = ReadStoredConfig(stored);
    if (!read.ok)
        return read;
    m_settings = stored.settings;
    if (m_settings.logAll)
        m_files.openLog();
    m_dumpKeeper.setLastDumps(stored.lastDump);
    for (const std::string& lastDump : stored.lastDumpText) {
        if (!lastDump.empty())
            m_files.log("//// Last Dump:" + lastDump + "\r\n");
    }
    return {};
}

RunOutcome Collector::finish() {
    if (m_finished)
        return outcome();
    m_finished = true;
    if (m_serial.isOpen())
        m_serial.close();
    m_dumpKeeper.archiveUncollectedUnits();
    m_files.writeErrorFile();
    SaveRunToConfig(m_pollRun.records());
    m_dumpKeeper.endRun();
    forwardToCentral();
    m_files.closeLog();
    return outcome();
}

RunOutcome Collector::outcome() const {
    if (m_portFailed)
        return RunOutcome::PortFailed;
    if (m_unitsNotCollected)
        return RunOutcome::UnitNotCollected;
    return RunOutcome::Collected;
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
    m_files.startErrorText();
    m_portFailed = false;
    m_unitsNotCollected = false;
    m_dumpKeeper.beginRun();
    if (m_pollRun.StartPollRun())
        return true;
    reportPortFailure();
    return false;
}

DumpKept Collector::keepDump(char letter, const std::string& dumpText) {
    return m_dumpKeeper.keep(letter, dumpText);
}

void Collector::notCollected(const std::string& what) {
    m_unitsNotCollected = true;
    ReportProblem(what);
}

void Collector::unitNotice(const std::string& what) {
    ReportOutcome(what);
}

void Collector::closeRunBooks() {
    m_dumpKeeper.archiveUncollectedUnits();
    SaveRunToConfig(m_pollRun.records());
    m_dumpKeeper.endRun();
}

// What the closed run left, as a fresh start would read it from valdex4.ini.
void Collector::takeOverRunRecords() {
    const RunRecords& records = m_pollRun.records();
    if (const std::optional<std::array<CalTime, kUnitSlots>> saved = SavedDumpTimes(records)) {
        m_dumpKeeper.takeOverSavedDumps(*saved);
        m_settings.unitsKnown = records.unitsFound;
    }
}

// Standard error and the log say what the forwarding came to.
void Collector::forwardToCentral() {
    const CentralForwarding forwarded =
        ForwardRunToCentral(m_dumpKeeper.runArchive(), m_settings, m_closeRequestFd);
    if (!forwarded.attempted)
        return;
    ReportOutcome(forwarded.outcome);
    m_files.log((forwarded.ok ? "//// " : "!!!! ") + forwarded.outcome + "\r\n");
}

// Periods past the largest int cannot be timed; they are clamped to it.
void Collector::startAutoExitTimer() {
    const long long periodMs = static_cast<long long>(m_settings.autoExitMin) * 60000LL;
    m_autoExitTimer.start(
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
    m_files.addError(message);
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
    saveSettings();
    if (!m_pollRun.running())
        m_events.statusChanged("Ready");
    return true;
}

void Collector::saveSettings() {
    const FileResult saved = SaveSettingsToConfig(m_settings);
    if (!saved.ok)
        m_events.messageBox("Couldn't find valdex4.ini", MessageKind::Error, saved.reason);
}

// The port named in the settings is not usable: the box and the status line say why.
void Collector::reportSetupFailure(const std::string& message) {
    const std::string reason = m_serial.lastError();
    m_events.statusChanged(PortStatus(m_settings.portName, reason));
    m_events.messageBox(message, MessageKind::Error, reason);
}

} // namespace valdex
