#pragma once

#include "serial_line_settings.h"

#include <functional>
#include <string>

namespace valdex {

// The serial line as the poll run uses it. Every operation returns 0 on success or an error
// code; reads never wait.
class SerialPort {
  public:
    // Event flags of a notification; bit 0 means characters were received.
    static constexpr unsigned kCharactersReceived = 0x0001;
    static constexpr int kReadBufferSize = 4096;

    virtual ~SerialPort() = default;

    // "COM1".."COM4" name /dev/ttyS0..3; a name beginning with '/' is a device path.
    virtual int open(const std::string& name) = 0;
    // A parity or stop bits that names no known value is refused.
    virtual int setLine(int baud, int dataBits, Parity parity, StopBits stopBits) = 0;
    // Hardware is RTS/CTS, software XON/XOFF with DTR and RTS off; a mode that names no known
    // value is refused.
    virtual int setHandshaking(Handshaking mode) = 0;
    virtual int write(const char* data, int count) = 0;
    // Returns the number of bytes that had arrived (0..size), without waiting for more.
    virtual int read(char* buffer, int size) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open(), setLine() or setHandshaking() failed, in words for the user: the
    // system's reason and what to do about it. Empty after a successful one.
    virtual std::string lastError() const = 0;

    // Called on the UI thread for every line event while the port is open.
    std::function<void(unsigned events)> onEvent;
    // Called once when the device disappears; the port is closed by then.
    std::function<void(const std::string& portName)> onLost;
};

// Error codes returned by the adapters (0 is success).
enum SerialError : int {
    kSerialOk = 0,
    kSerialNotOpen = 1,
    kSerialOpenFailed = 2,
    kSerialBadSetting = 3,
    kSerialRefused = 4,
    kSerialIoError = 5,
};

// Maps the configured port name to a device path.
std::string SerialDevicePath(const std::string& name);

} // namespace valdex
