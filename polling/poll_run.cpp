#include "config/problem_report.h"
#include "counts/dump_correction.h"
#include "polling/conversation_limits.h"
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

bool WaitsForUnit(PollState state) {
    return state == PollState::Scan || state == PollState::ClockRead ||
           state == PollState::ClockSet || state == PollState::Dump;
}

int DoubledPeriod(int periodMs) {
    return static_cast<int>(std::min<long long>(2LL * periodMs, INT_MAX));
}

} // namespace

void CMainDlg::writeByte(char byte) {
    m_serial->write(&byte, 1);
}

void CMainDlg::StartPollRun() {
    int result = m_serial->open(m_portName);
    if (result == 0)
        result = m_serial->setLine(m_baud, m_dataBits, m_parity, m_stopBits);
    if (result == 0)
        result = m_serial->setHandshaking(m_handshaking);
    if (result != 0)
        return reportPortFailure();
    m_state = PollState::Scan;
    m_statusText = "Scanning: a";
    m_progress->setValue(0);
    m_unit = kFirstUnit;
    m_retriesLeft = kRetriesForKnownUnit;
    callLetter();
}

// An unattended run cannot pick another port, so it ends with its exit steps, which write the
// failure into the error file; the quit, posted first, also closes the message box. The
// operator's window stays open for the settings.
void CMainDlg::reportPortFailure() {
    m_portFailed = true;
    m_errorText = "Failed to Open Port: " + m_portName;
    const std::string reason = m_serial->lastError();
    valdex::ReportProblem(reason.empty() ? m_errorText : reason);
    if (!m_arg2.empty())
        postQuit();
    m_messages->show(m_errorText);
    enableSettingsButton();
}

// A letter's call gets the response time-out for its echo, and a deadline that holds even when
// the line never falls quiet.
void CMainDlg::callLetter() {
    writeByte(m_unit);
    m_timers->start(kResponseTimer, m_timeoutMs);
    m_timers->start(kDeadlineTimer, valdex::LetterDeadlineMs(m_timeoutMs, m_baud));
}

// The conversation steps on whole answers: what arrives is gathered until the line has been
// quiet for a while, so the way the system splits the bytes into reads changes nothing.
void CMainDlg::OnSerialEvent(unsigned events) {
    if (events & valdex::SerialPort::kCharactersReceived) {
        char buffer[valdex::SerialPort::kReadBufferSize];
        const int count = m_serial->read(buffer, valdex::SerialPort::kReadBufferSize);
        if (count <= 0)
            return;
        m_timers->stop(kResponseTimer);
        const std::string text = m_rxCleaner.clean(buffer, count);
        m_answer.add(buffer, static_cast<std::size_t>(count), text);
        LogText(text);
        m_rxText += text;
        appendTrace(text);
        m_timers->start(kAnswerQuietTimer, valdex::AnswerQuietMs(m_baud));
        if (!inUnitConversation())
            valdex::KeepTail(m_rxText, valdex::kMaxAnswerText);
        else if (m_rxText.size() > valdex::kMaxAnswerText)
            abandonUnit();
    }
    refreshTextFields();
}

void CMainDlg::onLineQuiet() {
    const valdex::Answer answer = m_answer;
    discardAnswer();
    if (handleAnswer(answer) && WaitsForUnit(m_state))
        m_timers->start(kResponseTimer,
                        m_state == PollState::ClockSet ? DoubledPeriod(m_timeoutMs) : m_timeoutMs);
    refreshTextFields();
}

void CMainDlg::discardAnswer() {
    m_timers->stop(kAnswerQuietTimer);
    m_answer = valdex::Answer();
    m_rxCleaner.endAnswer();
}

// One step of the conversation for one whole answer. Returns false when the handling goes
// straight to the refresh (a finished manual clock setting restarts no timer).
bool CMainDlg::handleAnswer(const valdex::Answer& answer) {
    const bool clockTextSent = m_clockSetPos >= static_cast<int>(m_clockSetText.size());
    if (m_state == PollState::Scan && answer.isEchoOf(m_unit)) {
        onUnitEcho();
    } else if (m_state == PollState::ClockRead && m_rxText.size() >= 15) {
        readUnitClock();
    } else if (m_state == PollState::ClockSet && !clockTextSent) {
        sendNextClockCharacter();
    } else if (m_state == PollState::ClockSet && answer.holdsPrompt()) {
        return finishClockSetting();
    } else if (m_state == PollState::Dump && answer.holdsPrompt()) {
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

// The run is talking to a found unit, as opposed to calling letters or a manual clock setting.
bool CMainDlg::inUnitConversation() const {
    return !m_manualClockSet && (m_state == PollState::ClockRead ||
                                 m_state == PollState::ClockSet || m_state == PollState::Dump);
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
    m_rxText.clear();
    writeByte('T');
    m_timers->start(kDeadlineTimer, valdex::UnitDeadlineMs(m_timeoutMs, m_baud));
}

// A unit's last-dump time moves on only when its counts are safe in its file: a rejected dump
// or a failed write leaves it, so the next run collects the same hours again.
void CMainDlg::finishDump() {
    m_anyDumpDone = true;
    m_dumpRejected = false;
    // The dump ends at its prompt; stray bytes that ran on after it in the same answer would
    // otherwise be taken for its tail and shift an entry line into it.
    m_rxText.erase(m_rxText.find('>') + 1);
    std::string finalText;
    if (m_arg2 == "2")
        finalText = m_rxText;
    else
        CorrectDump(m_rxText, finalText);
    m_rxText.clear();
    m_state = PollState::Scan;
    const bool written = SaveUnitData(m_unit, finalText);
    if (written && !m_dumpRejected)
        m_unitDumped[static_cast<std::size_t>(m_unit - kFirstUnit)] = true;
    else
        reportUnitError("DATA NOT SAVED");
    m_retriesLeft = 0;
    OnTimer(kResponseTimer);
}

// A unit that stops answering, or sends more than any answer may hold, is given up so that the
// units after it are still collected. Its hours stay on the unit: its last-dump time does not
// advance, so the next run collects them.
void CMainDlg::abandonUnit() {
    reportUnitError("NO ANSWER");
    discardAnswer();
    m_rxText.clear();
    m_state = PollState::Scan;
    m_retriesLeft = 0;
    OnTimer(kResponseTimer);
}

// "x: MESSAGE" in the error file, an error item under the unit and an error line in the log.
void CMainDlg::reportUnitError(const std::string& message) {
    const std::string text = std::string(1, m_unit) + ": " + message;
    m_errorText += text + "\r\n";
    if (m_unitItem) {
        addTreeItem(m_unitItem, message, valdex::kErrorImage);
        m_unitItem->setExpanded(true);
    }
    LogText("!!!! " + text + " !!!!\r\n");
}

void CMainDlg::OnTimer(int id) {
    if (id == kAutoExitTimer) {
        postQuit();
        return;
    }
    if (id == kAnswerQuietTimer)
        return onLineQuiet();
    if (id == kDeadlineTimer)
        return onDeadline();
    if (inUnitConversation())
        return abandonUnit();
    if (m_unit >= kLastUnit || (m_state != PollState::Scan && m_state != PollState::Loopback)) {
        EndPollRun();
    } else {
        if (m_retriesLeft > 0 && m_unitsKnown.find(m_unit) != std::string::npos) {
            --m_retriesLeft;
        } else {
            ++m_unit;
            m_statusText = std::string("Scanning: ") + m_unit;
            m_progress->setValue(m_unit - kFirstUnit);
            m_retriesLeft = kRetriesForKnownUnit;
        }
        callLetter();
    }
    refreshTextFields();
}

// Traffic that never lets an answer end (noise, a unit that streams without end) cannot hold
// the run: past its deadline a letter counts as unanswered and a unit as silent.
void CMainDlg::onDeadline() {
    m_timers->stop(kDeadlineTimer);
    if (inUnitConversation())
        return abandonUnit();
    if (m_state != PollState::Scan && m_state != PollState::Loopback)
        return;
    discardAnswer();
    OnTimer(kResponseTimer);
}

void CMainDlg::EndPollRun() {
    m_state = PollState::Idle;
    m_statusText = "Ready";
    m_timers->stop(kResponseTimer);
    m_timers->stop(kDeadlineTimer);
    const valdex::UnitsSummary summary =
        valdex::SummariseUnits(m_unitsFound, m_unitsKnown, m_unitCount);
    if (summary.differs) {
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

// The adapter has closed the vanished device. Nothing more can be collected, so a run in
// progress ends at once, and the error file tells the operator.
void CMainDlg::onPortLost(const std::string& portName) {
    m_errorText += "Serial port lost: " + portName + "\r\n";
    discardAnswer();
    if (m_state != PollState::Idle)
        EndPollRun();
    refreshTextFields();
}
