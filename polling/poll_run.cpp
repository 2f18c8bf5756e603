#include "poll_run.h"

#include "polling/conversation_limits.h"
#include "polling/unit_clock.h"
#include "polling/units_summary.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace valdex {
namespace {

constexpr int kRetriesForKnownUnit = 3;

bool WaitsForUnit(PollState state) {
    return state == PollState::Scan || state == PollState::ClockRead ||
           state == PollState::ClockSet || state == PollState::Dump;
}

int DoubledPeriod(int periodMs) {
    return static_cast<int>(std::min<long long>(2LL * periodMs, INT_MAX));
}

} // namespace

PollRun::PollRun(Services services, const ConfigValues& settings, RunOptions options)
    : m_serial(services.serial), m_timers(services.timers), m_clock(services.clock),
      m_events(services.events), m_recorder(services.recorder), m_settings(settings),
      m_options(options) {
    m_serial.onEvent = [this](unsigned events) { OnSerialEvent(events); };
    m_serial.onLost = [this](const std::string& portName) { onPortLost(portName); };
    m_timers.response.onTimeout = [this] { onResponseTimeout(); };
    m_timers.answerQuiet.onTimeout = [this] { onAnswerComplete(); };
    m_timers.deadline.onTimeout = [this] { onDeadline(); };
}

void PollRun::writeByte(char byte) {
    m_serial.write(&byte, 1);
}

// Each poll run keeps books of its own. The port is opened unless it is open already (a run
// collected again in the same session); the line and handshaking are set up every time.
bool PollRun::StartPollRun() {
    m_records = RunRecords();
    m_pollRunEnded = false;
    m_state = PollState::Idle;
    m_manualClockSet = false;
    discardAnswer();
    m_rxText.clear();
    int result = m_serial.isOpen() ? kSerialOk : m_serial.open(m_settings.portName);
    if (result == kSerialOk)
        result = m_serial.setLine(m_settings.baud, m_settings.dataBits, m_settings.parity,
                                  m_settings.stopBits);
    if (result == kSerialOk)
        result = m_serial.setHandshaking(m_settings.handshaking);
    if (result != kSerialOk)
        return false;
    m_state = PollState::Scan;
    m_events.statusChanged("Scanning: a");
    m_events.progressChanged(0);
    m_unit = kFirstUnit;
    m_retriesLeft = kRetriesForKnownUnit;
    callLetter();
    return true;
}

// A letter's call gets the response time-out for its echo, and a deadline that holds even when
// the line never falls quiet.
void PollRun::callLetter() {
    writeByte(m_unit);
    m_timers.response.start(m_settings.timeoutMs);
    m_timers.deadline.start(LetterDeadlineMs(m_settings.timeoutMs, m_settings.baud));
}

// The conversation steps on whole answers, so the way the system splits the bytes into reads
// changes nothing: an answer ends as soon as it is the whole of what the step waits for, and
// otherwise once the line has been quiet for a while.
void PollRun::OnSerialEvent(unsigned events) {
    if ((events & SerialPort::kCharactersReceived) == 0)
        return;
    char buffer[SerialPort::kReadBufferSize];
    const int count = m_serial.read(buffer, SerialPort::kReadBufferSize);
    if (count <= 0)
        return;
    m_timers.response.stop();
    const std::string text = m_rxCleaner.clean(buffer, count);
    m_answer.add(buffer, static_cast<std::size_t>(count), text);
    m_recorder.logText(text);
    m_rxText += text;
    m_events.traceAppended(text);
    if (!inUnitConversation()) {
        KeepNewestText(m_rxText, kMaxAnswerText);
    } else if (m_rxText.size() > kMaxAnswerText) {
        return abandonUnit();
    }
    if (answerIsWhole())
        return onAnswerComplete();
    m_timers.answerQuiet.start(AnswerQuietMs(m_settings.baud));
}

// The answers whose form the step knows: the letter's echo, the clock reply, one echoed clock
// character, the last clock echo and the dump, both ending at their prompt. Anything else (noise,
// an answer cut short, a manual command's reply) waits for the quiet line.
bool PollRun::answerIsWhole() const {
    const bool clockTextSent = m_clockSetPos >= static_cast<int>(m_clockSetText.size());
    switch (m_state) {
    case PollState::Scan:
        return m_answer.isWholeEchoOf(m_unit);
    case PollState::ClockRead:
        return IsWholeClockReply(m_rxText);
    case PollState::ClockSet:
        if (clockTextSent)
            return m_answer.holdsPrompt();
        return m_clockSetPos > 0 &&
               m_answer.isByte(m_clockSetText[static_cast<std::size_t>(m_clockSetPos - 1)]);
    case PollState::Dump:
        return m_answer.holdsPrompt();
    case PollState::Idle:
    case PollState::Loopback:
        return false;
    }
    return false;
}

void PollRun::onAnswerComplete() {
    // An answer that ended at its whole form leaves no quiet interval to wait for; a timer that
    // fires all the same finds nothing.
    if (m_answer.empty())
        return;
    const Answer answer = m_answer;
    discardAnswer();
    if (handleAnswer(answer) && WaitsForUnit(m_state))
        m_timers.response.start(m_state == PollState::ClockSet ? DoubledPeriod(m_settings.timeoutMs)
                                                               : m_settings.timeoutMs);
}

void PollRun::discardAnswer() {
    m_timers.answerQuiet.stop();
    m_answer = Answer();
    m_rxCleaner.endAnswer();
}

// One step of the conversation for one whole answer. Returns false when a finished manual clock
// setting leaves the line to the operator, with no timer running.
bool PollRun::handleAnswer(const Answer& answer) {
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
        showLoopbackEcho();
    }
    return true;
}

// The run is talking to a found unit, as opposed to calling letters or a manual clock setting.
bool PollRun::inUnitConversation() const {
    return !m_manualClockSet && (m_state == PollState::ClockRead ||
                                 m_state == PollState::ClockSet || m_state == PollState::Dump);
}

void PollRun::onUnitEcho() {
    m_events.unitFound(m_unit);
    std::size_t slot = 0;
    if (UnitSlot(m_unit, slot))
        m_records.unitDone[slot] = true;
    ++m_records.unitCount;
    m_records.unitsFound += m_unit;
    m_state = PollState::ClockRead;
    m_rxText.clear();
    writeByte('T');
    m_timers.deadline.start(UnitDeadlineMs(m_settings.timeoutMs, m_settings.baud));
}

// A unit's last-dump time moves on only when its counts are safe in its file: a rejected dump
// or a failed write leaves it, so the next run collects the same hours again.
void PollRun::finishDump() {
    m_records.anyDumpDone = true;
    // The dump ends at its prompt; stray bytes that ran on after it in the same answer would
    // otherwise be taken for its tail and shift an entry line into it.
    m_rxText.erase(m_rxText.find('>') + 1);
    const std::string dumpText = std::move(m_rxText);
    m_rxText.clear();
    m_state = PollState::Scan;
    std::size_t slot = 0;
    const DumpKept kept = m_recorder.keepDump(m_unit, dumpText);
    if (kept.saved && UnitSlot(m_unit, slot))
        m_records.unitDumped[slot] = true;
    else
        reportUnitError("DATA NOT SAVED", kept.reason);
    m_retriesLeft = 0;
    callNextLetterOrEnd();
}

void PollRun::showLoopbackEcho() {
    char message[64];
    std::snprintf(message, sizeof message, "Sent:   %c\r\nEcho:   ", m_unit);
    m_events.messageBox(message + m_rxText, MessageKind::Information, {});
    m_rxText.clear();
    m_retriesLeft = 0;
    callNextLetterOrEnd();
}

// A unit that stops answering, or sends more than any answer may hold, is given up so that the
// units after it are still collected. Its hours stay on the unit: its last-dump time does not
// advance, so the next run collects them.
void PollRun::abandonUnit() {
    reportUnitError("NO ANSWER");
    discardAnswer();
    m_rxText.clear();
    m_state = PollState::Scan;
    m_retriesLeft = 0;
    callNextLetterOrEnd();
}

// "x: MESSAGE" in the error text, an error message under the unit and an error line in the log;
// standard error gets the message with its reason, if any.
void PollRun::reportUnitError(const std::string& message, const std::string& reason) {
    const std::string text = std::string(1, m_unit) + ": " + message;
    m_recorder.addErrorText(text + "\r\n");
    m_events.unitMessage(m_unit, message, Severity::Error, true);
    m_recorder.logText("!!!! " + text + " !!!!\r\n");
    m_recorder.notCollected("unit " + text + (reason.empty() ? "" : ": " + reason));
}

// No answer in time: a found unit is given up, and a letter counts as unanswered.
void PollRun::onResponseTimeout() {
    if (inUnitConversation())
        return abandonUnit();
    callNextLetterOrEnd();
}

// The letter called last is done with, answered or not: the next one is called, or the run ends
// after the last letter.
void PollRun::callNextLetterOrEnd() {
    if (m_unit >= kLastUnit || (m_state != PollState::Scan && m_state != PollState::Loopback))
        return EndPollRun();
    callNextLetter();
}

// A unit that answered the previous run gets more calls before the run moves on.
void PollRun::callNextLetter() {
    if (m_retriesLeft > 0 && m_settings.unitsKnown.find(m_unit) != std::string::npos) {
        --m_retriesLeft;
    } else {
        ++m_unit;
        m_events.statusChanged(std::string("Scanning: ") + m_unit);
        m_events.progressChanged(m_unit - kFirstUnit);
        m_retriesLeft = kRetriesForKnownUnit;
    }
    callLetter();
}

// Traffic that never lets an answer end (noise, a unit that streams without end) cannot hold
// the run: past its deadline a letter counts as unanswered and a unit as silent.
void PollRun::onDeadline() {
    m_timers.deadline.stop();
    if (inUnitConversation())
        return abandonUnit();
    if (m_state != PollState::Scan && m_state != PollState::Loopback)
        return;
    discardAnswer();
    callNextLetterOrEnd();
}

// The summary and the quit belong to the poll run itself. A manual step that ends later (a
// loopback test, a clock setting the unit stopped answering) only returns the line to idle.
void PollRun::EndPollRun() {
    m_state = PollState::Idle;
    m_manualClockSet = false;
    m_events.statusChanged("Ready");
    m_timers.response.stop();
    m_timers.deadline.stop();
    if (m_pollRunEnded)
        return m_events.runEnded(true);
    m_pollRunEnded = true;
    reportUnitsSummary();
    m_events.runEnded(true);
    if (m_options.quitAfterRun)
        m_events.quit();
}

// The design's summary line goes to the tree, the error text and the log. The letters behind it
// follow in the tree and the log only, so the error file keeps the design's lines; each letter
// that was not found is told on standard error as well.
void PollRun::reportUnitsSummary() {
    const UnitsSummary summary =
        SummariseUnits(m_records.unitsFound, m_settings.unitsKnown, m_records.unitCount);
    m_records.unitsMissing = summary.missing;
    if (!summary.differs)
        return;
    m_events.runMessage(summary.message, summary.severity);
    m_recorder.addErrorText(summary.message);
    m_recorder.logText("//// " + summary.message);
    if (!summary.missing.empty())
        reportLetters("Units not found: ", summary.missing, Severity::Error);
    if (!summary.added.empty())
        reportLetters("New units: ", summary.added, Severity::Warning);
    for (const char letter : summary.missing)
        m_recorder.notCollected(std::string("unit ") + letter + " was not found");
    for (const char letter : summary.added)
        m_recorder.unitNotice(std::string("unit ") + letter +
                              " is new: the last run did not find it");
    if (m_records.unitCount == 0 && summary.missing.empty())
        m_recorder.notCollected("No Units Found");
}

// "Units not found: c, d" as a tree item and a log line.
void PollRun::reportLetters(const std::string& heading, const std::string& letters,
                            Severity severity) {
    std::string text = heading;
    for (std::size_t index = 0; index < letters.size(); ++index)
        text += (index == 0 ? "" : ", ") + std::string(1, letters[index]);
    m_events.runMessage(text, severity);
    m_recorder.logText("//// " + text + "\r\n");
}

// The adapter has closed the vanished device. Nothing more can be collected, so a run in
// progress ends at once, and the error file tells the operator. A poll run cut short so has not
// collected what it should have.
void PollRun::onPortLost(const std::string& portName) {
    const std::string text = "Serial port lost: " + portName;
    m_recorder.addErrorText(text + "\r\n");
    if (m_state != PollState::Idle && !m_manualClockSet && !m_pollRunEnded)
        m_recorder.notCollected(text);
    discardAnswer();
    if (m_state != PollState::Idle)
        EndPollRun();
}

void PollRun::sendText(const std::string& text) {
    m_serial.write(text.data(), static_cast<int>(text.size()));
}

// No response timer: a silent unit leaves the state in ClockRead until another command.
void PollRun::setCurrentTime() {
    m_rxText.clear();
    m_manualClockSet = true;
    m_state = PollState::ClockRead;
    m_serial.write("T", 1);
}

void PollRun::loopbackTest() {
    m_unit = kFirstUnit;
    m_state = PollState::Loopback;
    callLetter();
}

} // namespace valdex
