#include "collector.h"

#include "config/problem_report.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace valdex {

Collector::Collector(Services services, std::string arg2)
    : m_serial(services.serial), m_timers(services.timers), m_clock(services.clock),
      m_events(services.events), m_closeRequestFd(services.closeRequestFd), m_arg2(std::move(arg2)),
      m_pollRun({m_serial, m_timers, m_clock, m_events, *this}, m_settings, m_arg2) {
    m_timers.onTimeout = [this](int id) { onTimer(id); };
}

// The exit steps, in their order.
Collector::~Collector() {
    if (m_serial.isOpen())
        m_serial.close();
    archiveUnansweredUnits();
    WriteErrorFile();
    SaveRunToConfig();
    endArchiveRun();
    forwardToCentral();
    m_logFile.close();
}

bool Collector::start() {
    if (!ReadConfigFile()) {
        m_events.messageBox("Error Reading valdex4.ini", MessageKind::Error);
        return false;
    }
    beginArchiveRun();
    if (!m_pollRun.StartPollRun())
        reportPortFailure();
    if (m_settings.autoExit)
        startAutoExitTimer();
    return true;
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
// could not be opened) stays before the failure.
void Collector::reportPortFailure() {
    m_portFailed = true;
    m_errorText += "Failed to Open Port: " + m_settings.portName;
    const std::string reason = m_pollRun.lastPortError();
    ReportProblem(reason.empty() ? m_errorText : reason);
    if (!m_arg2.empty())
        m_events.quit();
    m_events.messageBox(m_errorText, MessageKind::Error);
    m_events.runEnded(false);
}

void Collector::applySettings(const ConfigValues& chosen) {
    if (chosen.storeHourEnd <= chosen.storeHourStart) {
        m_events.messageBox("Store Hour end time should be later than start time",
                            MessageKind::Warning);
        return;
    }
    const std::string oldPortName = m_settings.portName;
    m_settings = chosen;
    if (m_settings.portName != oldPortName) {
        m_serial.close();
        if (m_serial.open(m_settings.portName) != kSerialOk) {
            m_events.messageBox("Failed to open comm port:" + m_settings.portName,
                                MessageKind::Error);
            m_settings.portName = oldPortName;
            m_serial.open(m_settings.portName);
            return;
        }
    }
    if (m_serial.setLine(m_settings.baud, m_settings.dataBits, m_settings.parity,
                         m_settings.stopBits) != kSerialOk ||
        m_serial.setHandshaking(m_settings.handshaking) != kSerialOk) {
        m_events.messageBox("Failed to setup comm port", MessageKind::Error);
        return;
    }
    SaveSettingsToConfig();
}

} // namespace valdex
