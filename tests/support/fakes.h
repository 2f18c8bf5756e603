#pragma once

#include "platform/clock.h"
#include "platform/message_boxes.h"
#include "platform/serial_port.h"
#include "platform/timers.h"

#include <deque>
#include <map>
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
    void show(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// A serial line held in memory: writes are recorded, deliver() makes bytes arrive and sends the
// notification as the real adapter does.
class FakeSerialPort final : public SerialPort {
  public:
    int open(const std::string& name) override;
    int setLine(int baud, int dataBits, int parity, int stopBits) override;
    int setHandshaking(int mode) override;
    int write(const char* data, int count) override;
    int read(char* buffer, int size) override;
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    std::string lastError() const override { return openError; }

    // Bytes arrive as one read.
    void deliver(const std::string& bytes);

    bool opened = false;
    std::string openedName;
    int openResult = 0;
    std::string openError; // what lastError() tells; set along with openResult
    int setLineResult = 0;
    int setHandshakingResult = 0;
    std::vector<int> lastLine; // baud, data bits, parity, stop bits
    int lastHandshaking = -1;
    std::string written;
    std::vector<std::string> openCalls;

  private:
    std::deque<std::string> m_pending;
};

// Timers that fire only when a test says so.
class FakeTimers final : public Timers {
  public:
    void start(int id, int periodMs) override { periods[id] = periodMs; }
    void stop(int id) override { periods.erase(id); }
    bool isActive(int id) const override { return periods.count(id) != 0; }
    void fire(int id);

    std::map<int, int> periods; // running timers and their periods
};

} // namespace valdex::test
