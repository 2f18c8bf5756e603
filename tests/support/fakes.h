#pragma once

#include "platform/clock.h"
#include "platform/message_boxes.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "polling/poll_events.h"
#include "polling/run_recorder.h"

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace valdex::test {

class FakeClock final : public Clock {
  public:
    CalTime now() const override { return time; }
    CalTime time = 0;
};

class RecordingMessageBoxes final : public MessageBoxes {
  public:
    using MessageBoxes::show;
    void show(const std::string& text, MessageKind kind, const std::string& reason) override {
        shown.push_back(text);
        kinds.push_back(kind);
        reasons.push_back(reason);
    }
    std::vector<std::string> shown;
    std::vector<MessageKind> kinds;   // of each box in shown
    std::vector<std::string> reasons; // of each box in shown; empty for none
};

// A serial line held in memory: writes are recorded, deliver() makes bytes arrive and sends the
// notification as the real adapter does.
class FakeSerialPort final : public SerialPort {
  public:
    int open(const std::string& name) override;
    int setLine(int baud, int dataBits, Parity parity, StopBits stopBits) override;
    int setHandshaking(Handshaking mode) override;
    int write(const char* data, int count) override;
    int read(char* buffer, int size) override;
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    std::string lastError() const override { return openError; }

    // Bytes arrive as one read.
    void deliver(const std::string& bytes);

    struct Line {
        int baud = 0;
        int dataBits = 0;
        Parity parity = Parity::None;
        StopBits stopBits = StopBits::One;
        bool operator==(const Line&) const = default;
        // For test failures: "9600 8 parity 0 stop bits 0", the settings by their numbers.
        friend void PrintTo(const Line& line, std::ostream* out) {
            *out << line.baud << ' ' << line.dataBits << " parity "
                 << LineSettingNumber(line.parity) << " stop bits "
                 << LineSettingNumber(line.stopBits);
        }
    };

    bool opened = false;
    std::string openedName;
    int openResult = 0;
    std::string openError; // what lastError() tells; set along with openResult
    int setLineResult = 0;
    int setHandshakingResult = 0;
    std::optional<Line> lastLine;               // empty until setLine is called on an open port
    std::optional<Handshaking> lastHandshaking; // likewise for setHandshaking
    std::string written;
    std::vector<std::string> openCalls;

  private:
    std::deque<std::string> m_pending;
};

// A timer that fires only when a test says so.
class FakeTimer final : public Timer {
  public:
    void start(int periodMs) override { period = periodMs; }
    void stop() override { period.reset(); }
    bool isActive() const override { return period.has_value(); }
    // Runs the handler as the period running out would; the timer keeps running, as a real
    // one does.
    void fire();

    std::optional<int> period; // while it runs
};

// Every event in the order it came, one line each, so a test compares the whole story at once:
// "found a", "unit a info Time Synchronized(error=0 min)", "unit a error! NO ANSWER" (the "!"
// marks an expanded unit), "run warning New Units Found\r\n", "status Ready", "progress 3",
// "trace <text>", "box error <text>" (or info, warning; " [reason]" after the text when the box
// has one), "ended", "ended port-failed", "quit".
class RecordingPollEvents final : public PollEvents {
  public:
    void unitFound(char letter) override;
    void unitMessage(char letter, const std::string& text, Severity severity, bool expand) override;
    void runMessage(const std::string& text, Severity severity) override;
    void statusChanged(const std::string& text) override;
    void progressChanged(int value) override;
    void traceAppended(const std::string& text) override;
    void messageBox(const std::string& text, MessageKind kind, const std::string& reason) override;
    void runEnded(bool portOpen) override;
    void quit() override;

    // The events whose line starts with prefix (such as "unit " or "box ").
    std::vector<std::string> starting(const std::string& prefix) const;

    std::vector<std::string> events;
    std::string trace; // all trace text, joined
    int quits = 0;
};

// The run's books kept in memory: the log and error text as strings, each dump recorded and
// answered with `keepResult`, the lines for standard error in `told`.
class RecordingRunRecorder final : public RunRecorder {
  public:
    void logText(const std::string& text) override { log += text; }
    void addErrorText(const std::string& text) override { errorText += text; }
    DumpKept keepDump(char letter, const std::string& dumpText) override {
        dumps.push_back(std::string(1, letter) + ":" + dumpText);
        return keepResult;
    }
    void notCollected(const std::string& what) override { told.push_back("failed " + what); }
    void unitNotice(const std::string& what) override { told.push_back("notice " + what); }

    std::string log;
    std::string errorText;
    std::vector<std::string> dumps; // "a:<dump text>"
    DumpKept keepResult{true, {}};
    std::vector<std::string> told; // "failed unit c: NO ANSWER", "notice unit g is new: ..."
};

} // namespace valdex::test
