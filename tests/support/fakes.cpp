/*
 * Stands in for the serial line, the timers and the listener to polling events, all in memory, so
 * that a test decides when anything happens. Bytes given to deliver() wait in a queue until the
 * code under test reads them, usually from the notification that deliver() sends. Calls going the
 * other way are kept in public fields, and the result fields let a test make a step fail. Polling
 * events become lines of text in one list, which keeps their order across the different kinds.
 */
#include "fakes.h"

#include <algorithm>
#include <cstring>

namespace valdex::test {

// A failed attempt is still listed in openCalls, but opened and openedName change only on success.
int FakeSerialPort::open(const std::string& name) {
    openCalls.push_back(name);
    if (openResult != 0)
        return openResult;
    opened = true;
    openedName = name;
    return 0;
}

int FakeSerialPort::setLine(int baud, int dataBits, Parity parity, StopBits stopBits) {
    if (!opened)
        return kSerialNotOpen;
    // Recorded before the result is returned, so a test that sets a failing setLineResult can
    // still see what was asked for.
    lastLine = Line{baud, dataBits, parity, stopBits};
    return setLineResult;
}

int FakeSerialPort::setHandshaking(Handshaking mode) {
    if (!opened)
        return kSerialNotOpen;
    lastHandshaking = mode;
    return setHandshakingResult;
}

int FakeSerialPort::write(const char* data, int count) {
    if (!opened)
        return kSerialNotOpen;
    written.append(data, static_cast<std::size_t>(count));
    return 0;
}

// One call takes from one delivery only and never joins two. After deliver("abcde"), reads of size
// 2 give "ab", "cd" and "e", then 0 for nothing waiting.
int FakeSerialPort::read(char* buffer, int size) {
    if (m_pending.empty())
        return 0;
    std::string& next = m_pending.front();
    const int count = std::min(size, static_cast<int>(next.size()));
    std::memcpy(buffer, next.data(), static_cast<std::size_t>(count));
    next.erase(0, static_cast<std::size_t>(count));
    if (next.empty())
        m_pending.pop_front();
    return count;
}

void FakeSerialPort::deliver(const std::string& bytes) {
    // Queued before the notification, because the handler may call read() at once.
    m_pending.push_back(bytes);
    if (onEvent)
        onEvent(kCharactersReceived);
}

// The period is not looked at, so the handler runs even if the timer was stopped.
void FakeTimer::fire() {
    if (onTimeout)
        onTimeout();
}

namespace {

const char* SeverityWord(Severity severity) {
    switch (severity) {
    case Severity::Information:
        return "info";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        return "error";
    }
    return "?";
}

const char* KindWord(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return "info";
    case MessageKind::Warning:
        return "warning";
    case MessageKind::Error:
        return "error";
    }
    return "?";
}

} // namespace

void RecordingPollEvents::unitFound(char letter) {
    events.push_back(std::string("found ") + letter);
}

void RecordingPollEvents::unitMessage(char letter, const std::string& text, Severity severity,
                                      bool expand) {
    events.push_back(std::string("unit ") + letter + " " + SeverityWord(severity) +
                     (expand ? "! " : " ") + text);
}

void RecordingPollEvents::runMessage(const std::string& text, Severity severity) {
    events.push_back(std::string("run ") + SeverityWord(severity) + " " + text);
}

void RecordingPollEvents::statusChanged(const std::string& text) {
    events.push_back("status " + text);
}

void RecordingPollEvents::progressChanged(int value) {
    events.push_back("progress " + std::to_string(value));
}

void RecordingPollEvents::traceAppended(const std::string& text) {
    events.push_back("trace " + text);
    trace += text;
}

void RecordingPollEvents::messageBox(const std::string& text, MessageKind kind,
                                     const std::string& reason) {
    events.push_back(std::string("box ") + KindWord(kind) + " " + text +
                     (reason.empty() ? "" : " [" + reason + "]"));
}

void RecordingPollEvents::runEnded(bool portOpen) {
    events.push_back(portOpen ? "ended" : "ended port-failed");
}

void RecordingPollEvents::quit() {
    events.push_back("quit");
    ++quits;
}

// An empty prefix matches every event, and "ended" also finds "ended port-failed".
std::vector<std::string> RecordingPollEvents::starting(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const std::string& event : events) {
        if (event.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(event);
    }
    return matching;
}

} // namespace valdex::test
