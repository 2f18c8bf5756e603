#pragma once

#include "serial_port.h"

#include <QObject>
#include <QSerialPort>

namespace valdex {

// SerialPort over QSerialPort. readyRead becomes the "characters received" event, delivered on
// the UI thread. When the device vanishes the port is closed, so nothing spins.
class QtSerialPort final : public QObject, public SerialPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtSerialPort)

  public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    int open(const std::string& name) override;
    int setLine(int baud, int dataBits, Parity parity, StopBits stopBits) override;
    int setHandshaking(Handshaking mode) override;
    int write(const char* data, int count) override;
    int read(char* buffer, int size) override;
    void close() override;
    bool isOpen() const override;
    std::string lastError() const override { return m_lastError; }

  private:
    void handleReadyRead();
    void handleError(QSerialPort::SerialPortError error);
    void postEvent();
    void setModemLines(bool raised);
    // Keeps the reason for lastError() and returns the code.
    int failed(int code, std::string reason);
    std::string notOpenReason() const;
    std::string refusalReason(const std::string& what) const;

    QSerialPort m_port;
    std::string m_name;
    std::string m_lastError;
    bool m_eventPending = false;
};

// Where Qt SerialPort puts the lock file of a device while it is open: "LCK.." and the device
// path without "/dev/", each '/' made '_', in /var/lock or the next usable folder Qt knows. Empty
// when no folder is usable.
std::string SerialLockFilePath(const std::string& devicePath);

} // namespace valdex
