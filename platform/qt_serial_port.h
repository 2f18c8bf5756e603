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
    int setLine(int baud, int dataBits, int parity, int stopBits) override;
    int setHandshaking(int mode) override;
    int write(const char* data, int count) override;
    int read(char* buffer, int size) override;
    void close() override;
    bool isOpen() const override;

  private:
    void handleReadyRead();
    void handleError(QSerialPort::SerialPortError error);
    void postEvent();
    void setModemLines(bool raised);

    QSerialPort m_port;
    std::string m_name;
    bool m_eventPending = false;
};

} // namespace valdex
