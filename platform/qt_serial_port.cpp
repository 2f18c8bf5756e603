#include "qt_serial_port.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace valdex {
namespace {

bool DeviceNodeExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool ToQtParity(Parity parity, QSerialPort::Parity& qtParity) {
    switch (parity) {
    case Parity::None:
        qtParity = QSerialPort::NoParity;
        return true;
    case Parity::Odd:
        qtParity = QSerialPort::OddParity;
        return true;
    case Parity::Even:
        qtParity = QSerialPort::EvenParity;
        return true;
    case Parity::Mark:
        qtParity = QSerialPort::MarkParity;
        return true;
    case Parity::Space:
        qtParity = QSerialPort::SpaceParity;
        return true;
    }
    return false;
}

// One and a half stop bits cannot be set on Linux; Qt would silently set one.
bool ToQtStopBits(StopBits stopBits, QSerialPort::StopBits& qtStopBits) {
    switch (stopBits) {
    case StopBits::One:
        qtStopBits = QSerialPort::OneStop;
        return true;
    case StopBits::Two:
        qtStopBits = QSerialPort::TwoStop;
        return true;
    case StopBits::OneAndHalf:
        return false;
    }
    return false;
}

bool ToQtFlowControl(Handshaking mode, QSerialPort::FlowControl& flowControl) {
    switch (mode) {
    case Handshaking::None:
        flowControl = QSerialPort::NoFlowControl;
        return true;
    case Handshaking::Hardware:
        flowControl = QSerialPort::HardwareControl;
        return true;
    case Handshaking::Software:
        flowControl = QSerialPort::SoftwareControl;
        return true;
    }
    return false;
}

// Why a line setting cannot be set at all, or "" when each can be tried on the device.
std::string LineSettingProblem(int baud, int dataBits, Parity parity, StopBits stopBits) {
    QSerialPort::Parity qtParity{};
    QSerialPort::StopBits qtStopBits{};
    if (baud <= 0)
        return "the line speed must be above 0 bits a second, not " + std::to_string(baud);
    if (dataBits < 5 || dataBits > 8)
        return "a character has 5 to 8 data bits, not " + std::to_string(dataBits);
    if (!ToQtParity(parity, qtParity))
        return "the parity code must be 0 to 4, not " + std::to_string(LineSettingNumber(parity));
    if (stopBits == StopBits::OneAndHalf)
        return "one and a half stop bits cannot be set on Linux; choose one or two";
    if (!ToQtStopBits(stopBits, qtStopBits))
        return "the stop bits code must be 0 or 2, not " +
               std::to_string(LineSettingNumber(stopBits));
    return {};
}

// Qt's software flow control also lets any received byte restart output (IXANY); only XON
// should.
bool RestartOutputOnXonOnly(int handle) {
    termios settings{};
    if (::tcgetattr(handle, &settings) != 0)
        return false;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXANY);
    return ::tcsetattr(handle, TCSANOW, &settings) == 0;
}

bool ProcessHasEnded(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Qt refuses a lock file it cannot read as a lock until it is 30 seconds old, so a holder killed
// while writing it blocks the port. Such a file, or one naming an ended process, is removed here,
// unless its holder still has it open and locked. Returns why the port stays locked, or "".
std::string ClearStaleLock(const std::string& devicePath, const QString& lockPath) {
    QLockFile lock(lockPath);
    qint64 pid = 0;
    if (lock.getLockInfo(&pid, nullptr, nullptr) && !ProcessHasEnded(pid))
        return devicePath + " is busy: locked by process " + std::to_string(pid) + " (" +
               lockPath.toStdString() + ")";
    if (!lock.removeStaleLockFile() && QFile::exists(lockPath))
        return devicePath + " is locked: " + lockPath.toStdString() +
               " is in use or may not be removed by this user";
    return {};
}

// Judged with the effective user and groups, as open() judges them.
bool MayReadAndWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::string OpenFailureReason(const QSerialPort& port, const std::string& path) {
    if (port.error() == QSerialPort::DeviceNotFoundError)
        return "no such device: " + path;
    if (port.error() == QSerialPort::PermissionError && !MayReadAndWrite(path))
        return "permission denied on " + path +
               ": the user must be in the 'dialout' group (sudo usermod -aG dialout $USER, "
               "then log in again)";
    return path + ": " + port.errorString().toStdString();
}

// Qt checks its lock file before it opens the device, and reports a lock it cannot take as a
// permission error.
bool RefusedByLock(const QSerialPort& port, const QString& lockPath) {
    return port.error() == QSerialPort::PermissionError && QFile::exists(lockPath);
}

// Opens the device, clearing a stale lock in the way once. Returns why it failed, or "".
std::string OpenDevice(QSerialPort& port, const std::string& path) {
    if (port.open(QIODevice::ReadWrite))
        return {};
    const QString lockPath = QString::fromStdString(SerialLockFilePath(path));
    if (!RefusedByLock(port, lockPath))
        return OpenFailureReason(port, path);
    std::string stillLocked = ClearStaleLock(path, lockPath);
    if (!stillLocked.empty())
        return stillLocked;
    if (port.open(QIODevice::ReadWrite))
        return {};
    return OpenFailureReason(port, path);
}

} // namespace

std::string SerialLockFilePath(const std::string& devicePath) {
    // Qt's folders in Qt's order (serialPortLockFilePath() in qserialport_unix.cpp).
    const QStringList folders = {QStringLiteral("/var/lock"),
                                 QStringLiteral("/etc/locks"),
                                 QStringLiteral("/var/spool/locks"),
                                 QStringLiteral("/var/spool/uucp"),
                                 QStringLiteral("/tmp"),
                                 QStringLiteral("/var/tmp"),
                                 QStringLiteral("/var/lock/lockdev"),
                                 QStringLiteral("/run/lock"),
                                 QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    QString name = QString::fromStdString(devicePath);
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString& folder : folders) {
        const QString file = folder + QStringLiteral("/LCK..") + name;
        const QFileInfo folderInfo(folder);
        if (folderInfo.isReadable() && (QFile::exists(file) || folderInfo.isWritable()))
            return file.toStdString();
    }
    return {};
}

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialPort::postEvent);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::handleError);
}

QtSerialPort::~QtSerialPort() {
    close();
}

int QtSerialPort::open(const std::string& name) {
    close();
    m_name = name;
    const std::string path = SerialDevicePath(name);
    if (path.empty()) {
        m_lastError = "no such port: " + name;
        return kSerialOpenFailed;
    }
    m_port.setPortName(QString::fromStdString(path));
    m_lastError = OpenDevice(m_port, path);
    return m_lastError.empty() ? kSerialOk : kSerialOpenFailed;
}

int QtSerialPort::setLine(int baud, int dataBits, Parity parity, StopBits stopBits) {
    if (!m_port.isOpen())
        return failed(kSerialNotOpen, notOpenReason());
    m_lastError = LineSettingProblem(baud, dataBits, parity, stopBits);
    if (!m_lastError.empty())
        return kSerialBadSetting;
    QSerialPort::Parity qtParity{};
    QSerialPort::StopBits qtStopBits{};
    ToQtParity(parity, qtParity);
    ToQtStopBits(stopBits, qtStopBits);
    const bool applied = m_port.setBaudRate(baud) &&
                         m_port.setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                         m_port.setParity(qtParity) && m_port.setStopBits(qtStopBits);
    if (!applied)
        return failed(kSerialRefused, refusalReason("the line settings"));
    return kSerialOk;
}

int QtSerialPort::setHandshaking(Handshaking mode) {
    if (!m_port.isOpen())
        return failed(kSerialNotOpen, notOpenReason());
    QSerialPort::FlowControl flowControl{};
    if (!ToQtFlowControl(mode, flowControl))
        return failed(kSerialBadSetting, "the handshaking code must be 0, 1 or 2, not " +
                                             std::to_string(LineSettingNumber(mode)));
    if (!m_port.setFlowControl(flowControl))
        return failed(kSerialRefused, refusalReason("the handshaking"));
    const bool software = mode == Handshaking::Software;
    if (software && !RestartOutputOnXonOnly(m_port.handle()))
        return failed(kSerialRefused,
                      m_name + " refused the software handshaking: " + std::strerror(errno));
    setModemLines(!software);
    m_lastError.clear();
    return kSerialOk;
}

int QtSerialPort::failed(int code, std::string reason) {
    m_lastError = std::move(reason);
    return code;
}

std::string QtSerialPort::notOpenReason() const {
    return m_name.empty() ? "the port is not open" : m_name + " is not open";
}

std::string QtSerialPort::refusalReason(const std::string& what) const {
    return m_name + " refused " + what + ": " + m_port.errorString().toStdString();
}

// DTR and RTS are raised as on opening, except with software handshaking, which drops both.
// With hardware handshaking RTS belongs to the flow control. A line without modem control
// lines (a pseudo-terminal) refuses these calls, which leaves it as it is.
void QtSerialPort::setModemLines(bool raised) {
    m_port.setDataTerminalReady(raised);
    if (m_port.flowControl() != QSerialPort::HardwareControl)
        m_port.setRequestToSend(raised);
    m_port.clearError();
}

int QtSerialPort::write(const char* data, int count) {
    if (!m_port.isOpen())
        return kSerialNotOpen;
    if (count <= 0)
        return kSerialOk;
    if (m_port.write(data, count) != count)
        return kSerialIoError;
    m_port.flush();
    return kSerialOk;
}

int QtSerialPort::read(char* buffer, int size) {
    if (!m_port.isOpen() || size <= 0)
        return 0;
    const qint64 got = m_port.read(buffer, size);
    return got < 0 ? 0 : static_cast<int>(got);
}

void QtSerialPort::close() {
    if (m_port.isOpen())
        m_port.close();
}

bool QtSerialPort::isOpen() const {
    return m_port.isOpen();
}

// Notifications are delivered from the event loop, one at a time, and repeated while bytes are
// left over, so a handler that reads at most 4096 bytes (or shows a modal box) strands nothing.
void QtSerialPort::postEvent() {
    if (m_eventPending)
        return;
    m_eventPending = true;
    QMetaObject::invokeMethod(this, &QtSerialPort::handleReadyRead, Qt::QueuedConnection);
}

void QtSerialPort::handleReadyRead() {
    m_eventPending = false;
    if (!m_port.isOpen())
        return;
    if (onEvent)
        onEvent(kCharactersReceived);
    if (m_port.isOpen() && m_port.bytesAvailable() > 0)
        postEvent();
}

// A vanished device makes QSerialPort report errors over and over while it still counts the
// port as open. Close it so the program carries on as with a silent line.
void QtSerialPort::handleError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!m_port.isOpen())
        return;
    if (error == QSerialPort::ResourceError && errno == EAGAIN &&
        DeviceNodeExists(SerialDevicePath(m_name)))
        return;
    m_port.clearError();
    m_port.close();
    if (onLost)
        onLost(m_name);
}

} // namespace valdex
