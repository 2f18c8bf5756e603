/*
 * Polls the units on a serial line by calling letters from 'a' up to 'p' and talking to those that
 * echo. StartPollRun opens the port and sends the first letter; after that, received bytes and the
 * time-outs of kResponseTimer drive the run, with m_state telling what the text gathered in
 * m_rxText means. A recognised echo moves m_state from Scan to ClockRead, and a finished dump
 * brings it back to Scan. The dump and loopback steps call OnTimer directly, so that one method
 * chooses between the next letter and EndPollRun.
 */
#include "polling/received_text.h"
#include "polling/units_summary.h"
#include "ui/CMainDlg.h"

#include <QProgressBar>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr char kFirstUnit = 'a';
constexpr char kLastUnit = 'p';
constexpr int kRetriesForKnownUnit = 3;
constexpr std::size_t kEchoLength = 4;

bool WaitsForUnit(PollState state) {
    return state == PollState::Scan || state == PollState::ClockRead ||
           state == PollState::ClockSet || state == PollState::Dump;
}

// Doubles in long long, so a period of 1500000000 gives INT_MAX instead of overflowing.
int DoubledPeriod(int periodMs) {
    return static_cast<int>(std::min<long long>(2LL * periodMs, INT_MAX));
}

} // namespace

void CMainDlg::writeByte(char byte) {
    m_serial->write(&byte, 1);
}

// Each set-up step runs only if the one before returned 0; after a failure m_state is unchanged
// and no timer is started.
void CMainDlg::StartPollRun() {
    int result = m_serial->open(m_portName);
    if (result == 0)
        result = m_serial->setLine(m_baud, m_dataBits, m_parity, m_stopBits);
    if (result == 0)
        result = m_serial->setHandshaking(m_handshaking);
    if (result != 0) {
        m_errorText = "Failed to Open Port: " + m_portName;
        m_messages->show(m_errorText);
        enableSettingsButton();
        return;
    }
    m_state = PollState::Scan;
    m_statusText = "Scanning: a";
    m_progress->setValue(0);
    m_unit = kFirstUnit;
    m_retriesLeft = kRetriesForKnownUnit;
    writeByte(m_unit);
    m_timers->start(kResponseTimer, m_timeoutMs);
}

void CMainDlg::OnSerialEvent(unsigned events) {
    if (events & valdex::SerialPort::kCharactersReceived) {
        char buffer[valdex::SerialPort::kReadBufferSize];
        const int count = m_serial->read(buffer, valdex::SerialPort::kReadBufferSize);
        if (count <= 0)
            return;
        // Stopped before the text is handled, because handling may start the timer anew or end the
        // run.
        m_timers->stop(kResponseTimer);
        const std::string text = valdex::CleanReceivedBytes(buffer, count);
        LogText(text);
        m_rxText += text;
        m_traceText += text;
        if (!handleReceived(static_cast<std::size_t>(count), text))
            return refreshTextFields();
        // Checked after handling, when m_state may have changed: a run that has just ended is
        // Idle, so its timer stays stopped.
        if (WaitsForUnit(m_state))
            m_timers->start(kResponseTimer, m_state == PollState::ClockSet
                                                ? DoubledPeriod(m_timeoutMs)
                                                : m_timeoutMs);
    }
    refreshTextFields();
}

// One step of the conversation for the text of one read. Returns false when the handling goes
// straight to the refresh (a finished manual clock setting restarts no timer).
bool CMainDlg::handleReceived(std::size_t byteCount, const std::string& text) {
    const bool promptInRead = text.find('>') != std::string::npos;
    const bool clockTextSent = m_clockSetPos >= static_cast<int>(m_clockSetText.size());
    // The letter stands second to last, before the prompt: in CR, LF, 'a', '>' it is at index 2 of
    // 4.
    if (m_state == PollState::Scan && byteCount == kEchoLength && m_rxText.size() >= 2 &&
        m_rxText[m_rxText.size() - 2] == m_unit) {
        onUnitEcho();
    } else if (m_state == PollState::ClockRead && m_rxText.size() >= 15) {
        readUnitClock();
    } else if (m_state == PollState::ClockSet && !clockTextSent) {
        // Comes before the prompt test, so a prompt cannot finish the setting while clock
        // characters are still to be sent.
        sendNextClockCharacter();
    } else if (m_state == PollState::ClockSet && promptInRead) {
        return finishClockSetting();
    } else if (m_state == PollState::Dump && promptInRead) {
        finishDump();
    } else if (m_state == PollState::Loopback) {
        char message[64];
        std::snprintf(message, sizeof message, "Sent:   %c\r\nEcho:   ", m_unit);
        m_messages->show(message + m_rxText);
        m_rxText.clear();
        m_retriesLeft = 0;
        OnTimer(kResponseTimer);
    }
    return true;
}

void CMainDlg::onUnitEcho() {
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    m_unitItem = addTreeItem(root, std::string(1, m_unit), 1);
    if (root)
        root->setExpanded(true);
    m_unitDone[static_cast<std::size_t>(m_unit - kFirstUnit)] = true;
    ++m_unitCount;
    m_unitsFound += m_unit;
    m_state = PollState::ClockRead;
    // Emptied so that the length test in ClockRead counts only what arrives after the echo.
    m_rxText.clear();
    writeByte('T');
}

void CMainDlg::finishDump() {
    m_anyDumpDone = true;
    std::string finalText;
    if (m_arg2 == "2")
        finalText = m_rxText;
    else
        CorrectDump(m_rxText, finalText);
    m_rxText.clear();
    // Must be set before OnTimer is called, which ends the run in any state but Scan and Loopback.
    m_state = PollState::Scan;
    SaveUnitData(m_unit, finalText);
    m_unitDumped[static_cast<std::size_t>(m_unit - kFirstUnit)] = true;
    // Without this, OnTimer would call a known unit again although its dump is done.
    m_retriesLeft = 0;
    OnTimer(kResponseTimer);
}

void CMainDlg::OnTimer(int id) {
    if (id == kAutoExitTimer) {
        postQuit();
        return;
    }
    // A time-out in the middle of a unit's conversation therefore ends the whole run, not just
    // that unit.
    if (m_unit >= kLastUnit || (m_state != PollState::Scan && m_state != PollState::Loopback)) {
        EndPollRun();
    } else {
        // Before 'p', a silent letter in m_unitsKnown is called four times, once plus three
        // retries; any other letter is called once.
        if (m_retriesLeft > 0 && m_unitsKnown.find(m_unit) != std::string::npos) {
            --m_retriesLeft;
        } else {
            ++m_unit;
            m_statusText = std::string("Scanning: ") + m_unit;
            m_progress->setValue(m_unit - kFirstUnit);
            m_retriesLeft = kRetriesForKnownUnit;
        }
        writeByte(m_unit);
        m_timers->start(kResponseTimer, m_timeoutMs);
    }
    refreshTextFields();
}

void CMainDlg::EndPollRun() {
    m_state = PollState::Idle;
    m_statusText = "Ready";
    m_timers->stop(kResponseTimer);
    const valdex::UnitsSummary summary =
        valdex::SummariseUnits(m_unitsFound, m_unitsKnown, m_unitCount);
    if (summary.differs) {
        // A negative image keeps the message out of the tree, but it still reaches the error text
        // and the log.
        if (summary.image >= 0)
            addTreeItem(nullptr, summary.message, summary.image);
        m_errorText += summary.message;
        LogText("//// " + summary.message);
    }
    enableSettingsButton();
    enableLoopbackButton();
    if (!m_arg2.empty())
        postQuit();
}

// The adapter has closed the vanished device; the run then ends through its time-out as with a
// silent line, and the error file tells the operator.
void CMainDlg::onPortLost(const std::string& portName) {
    m_errorText += "Serial port lost: " + portName + "\r\n";
}
