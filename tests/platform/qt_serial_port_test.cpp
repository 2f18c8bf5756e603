#include "platform/processes.h"
#include "platform/qt_serial_port.h"
#include "tests/support/temp_dir.h"

#include <QLockFile>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <pty.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// The adapter on the slave side of a fresh pseudo-terminal; the test reads the line's settings
// through its own descriptor of the same terminal.
class QtSerialPortOnAPseudoTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        char slaveName[256] = {};
        ASSERT_EQ(::openpty(&m_master, &m_slave, slaveName, nullptr, nullptr), 0);
        ASSERT_EQ(m_port.open(slaveName), valdex::kSerialOk);
    }

    void TearDown() override {
        m_port.close();
        ::close(m_slave);
        ::close(m_master);
    }

    tcflag_t inputFlags() const {
        termios settings{};
        EXPECT_EQ(::tcgetattr(m_slave, &settings), 0);
        return settings.c_iflag;
    }

    valdex::QtSerialPort m_port;
    int m_master = -1;
    int m_slave = -1;
};

using valdex::Handshaking;
using valdex::LineSettingFromNumber;
using valdex::Parity;
using valdex::StopBits;

struct HandshakingRow {
    const char* name;
    Handshaking mode;
    tcflag_t flagsOn;
    tcflag_t flagsOff;
};

class HandshakingTest : public QtSerialPortOnAPseudoTerminal,
                        public ::testing::WithParamInterface<HandshakingRow> {};

TEST_P(HandshakingTest, SetsXonXoffOnlyForSoftwareAndNeverRestartsOutputOnAnyByte) {
    const HandshakingRow& row = GetParam();
    ASSERT_EQ(m_port.setHandshaking(Handshaking::Software), valdex::kSerialOk);

    EXPECT_EQ(m_port.setHandshaking(row.mode), valdex::kSerialOk);

    EXPECT_EQ(inputFlags() & row.flagsOn, row.flagsOn);
    EXPECT_EQ(inputFlags() & row.flagsOff, 0U);
    EXPECT_TRUE(m_port.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HandshakingTest,
    ::testing::Values(HandshakingRow{"None", Handshaking::None, 0, IXON | IXOFF | IXANY},
                      HandshakingRow{"Hardware", Handshaking::Hardware, 0, IXON | IXOFF | IXANY},
                      HandshakingRow{"Software", Handshaking::Software, IXON | IXOFF, IXANY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtSerialPortOnAPseudoTerminal, UnknownHandshakingIsRefused) {
    EXPECT_NE(m_port.setHandshaking(LineSettingFromNumber<Handshaking>(3)), valdex::kSerialOk);
    EXPECT_NE(m_port.setHandshaking(LineSettingFromNumber<Handshaking>(-1)), valdex::kSerialOk);
}

// A set-up the port refuses says why, so that "Failed to setup comm port" has a reason beside it.
struct SetupRow {
    const char* name;
    int (*setUp)(valdex::QtSerialPort& port);
    int result;
    const char* reason;
};

class RefusedSetupTest : public QtSerialPortOnAPseudoTerminal,
                         public ::testing::WithParamInterface<SetupRow> {};

TEST_P(RefusedSetupTest, SaysWhyAndAGoodSetupClearsTheReason) {
    EXPECT_EQ(GetParam().setUp(m_port), GetParam().result);
    EXPECT_EQ(m_port.lastError(), GetParam().reason);

    ASSERT_EQ(m_port.setLine(9600, 8, Parity::None, StopBits::One), valdex::kSerialOk);
    EXPECT_EQ(m_port.lastError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSetupTest,
    ::testing::Values(
        SetupRow{
            "OneAndAHalfStopBits",
            [](auto& port) { return port.setLine(9600, 8, Parity::None, StopBits::OneAndHalf); },
            valdex::kSerialBadSetting,
            "one and a half stop bits cannot be set on Linux; choose one or two"},
        SetupRow{"UnknownStopBits",
                 [](auto& port) {
                     return port.setLine(9600, 8, Parity::None, LineSettingFromNumber<StopBits>(3));
                 },
                 valdex::kSerialBadSetting, "the stop bits code must be 0 or 2, not 3"},
        SetupRow{"NineDataBits",
                 [](auto& port) { return port.setLine(9600, 9, Parity::None, StopBits::One); },
                 valdex::kSerialBadSetting, "a character has 5 to 8 data bits, not 9"},
        SetupRow{"UnknownParity",
                 [](auto& port) {
                     return port.setLine(9600, 8, LineSettingFromNumber<Parity>(7), StopBits::One);
                 },
                 valdex::kSerialBadSetting, "the parity code must be 0 to 4, not 7"},
        SetupRow{"NoSpeed",
                 [](auto& port) { return port.setLine(0, 8, Parity::None, StopBits::One); },
                 valdex::kSerialBadSetting, "the line speed must be above 0 bits a second, not 0"},
        SetupRow{
            "UnknownHandshaking",
            [](auto& port) { return port.setHandshaking(LineSettingFromNumber<Handshaking>(3)); },
            valdex::kSerialBadSetting, "the handshaking code must be 0, 1 or 2, not 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The design's operator who picks the same port again after it failed at start gets "Failed to
// setup comm port"; the reason says the port is not open.
TEST(QtSerialPortReasons, SetupOfAPortThatFailedToOpenSaysItIsNotOpen) {
    valdex::QtSerialPort port;
    ASSERT_EQ(port.open("/nonexistent/ttyUSB0"), valdex::kSerialOpenFailed);

    EXPECT_EQ(port.setLine(9600, 8, Parity::None, StopBits::One), valdex::kSerialNotOpen);
    EXPECT_EQ(port.lastError(), "/nonexistent/ttyUSB0 is not open");
    EXPECT_EQ(port.setHandshaking(Handshaking::None), valdex::kSerialNotOpen);
    EXPECT_EQ(port.lastError(), "/nonexistent/ttyUSB0 is not open");
}

// The id of a process that has ended and been reaped.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Makes this thread's file access count as the user "nobody"'s: root passes every permission
// check, which the tests below need to fail. Only this thread's file-system identity changes.
class FileAccessAsNobody final {
  public:
    static constexpr uid_t kNobody = 65534;

    FileAccessAsNobody() {
        m_previousGroup = static_cast<gid_t>(::setfsgid(kNobody));
        m_previousUser = static_cast<uid_t>(::setfsuid(kNobody));
    }
    ~FileAccessAsNobody() {
        ::setfsuid(m_previousUser);
        ::setfsgid(m_previousGroup);
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

    // An invalid id changes nothing and tells the current one.
    bool active() const { return ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kNobody); }

  private:
    uid_t m_previousUser = 0;
    gid_t m_previousGroup = 0;
};

// The adapter on a pseudo-terminal reached through a link in a scratch folder. Qt names a port's
// lock file after the path it is given, so the locks these tests plant are named after the link:
// no real device has that name, and no other program's lock is touched.
class PortBehindALink : public ::testing::Test {
  protected:
    void SetUp() override {
        char slaveName[256] = {};
        ASSERT_EQ(::openpty(&m_master, &m_slave, slaveName, nullptr, nullptr), 0);
        m_slavePath = slaveName;
        m_link = m_folder.path() + "/port";
        std::filesystem::create_symlink(m_slavePath, m_link);
        m_lockPath = valdex::SerialLockFilePath(m_link);
        ASSERT_FALSE(m_lockPath.empty());
        ASSERT_FALSE(valdex::test::FileExists(m_lockPath));
    }

    void TearDown() override {
        m_port.close();
        std::error_code ignored;
        std::filesystem::remove(m_lockPath, ignored);
        ::close(m_slave);
        ::close(m_master);
    }

    void plantLock(const std::string& contents) const {
        valdex::test::WriteTextFile(m_lockPath, contents);
    }

    // The process the lock file names, or 0 when there is no lock file Qt can read.
    qint64 lockHolder() const {
        qint64 pid = 0;
        QLockFile(QString::fromStdString(m_lockPath)).getLockInfo(&pid, nullptr, nullptr);
        return pid;
    }

    // The scratch folder is made readable to everyone, so that "nobody" reaches the device.
    bool accessFilesAsNobody(std::optional<FileAccessAsNobody>& scope) const {
        return ::chmod(m_folder.path().c_str(), 0755) == 0 && scope.emplace().active();
    }

    valdex::test::ScopedWorkDir m_folder;
    valdex::QtSerialPort m_port;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_link;
    std::string m_lockPath;
};

// The tests below plant locks where this names them, so it must be where Qt really puts them.
TEST_F(PortBehindALink, LockFilePathIsWhereQtLocksThePortWhileOpen) {
    for (const std::string& path : {m_slavePath, m_link}) {
        SCOPED_TRACE(path);
        const std::string lockPath = valdex::SerialLockFilePath(path);
        ASSERT_EQ(m_port.open(path), valdex::kSerialOk) << m_port.lastError();

        qint64 holder = 0;
        EXPECT_TRUE(
            QLockFile(QString::fromStdString(lockPath)).getLockInfo(&holder, nullptr, nullptr));
        EXPECT_EQ(holder, ::getpid());

        m_port.close();
        EXPECT_FALSE(valdex::test::FileExists(lockPath));
    }
}

// Locks that no live process holds: what a run killed while Qt wrote its lock leaves behind, and
// what a run that ended without closing the port leaves.
struct StaleLockRow {
    const char* name;
    std::string (*contents)();
};

class StaleLockTest : public PortBehindALink, public ::testing::WithParamInterface<StaleLockRow> {};

TEST_P(StaleLockTest, IsRemovedAndThePortOpens) {
    plantLock(GetParam().contents());

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOk) << m_port.lastError();

    EXPECT_EQ(m_port.lastError(), "");
    EXPECT_EQ(lockHolder(), ::getpid());
    m_port.close();
    EXPECT_FALSE(valdex::test::FileExists(m_lockPath));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, StaleLockTest,
    ::testing::Values(StaleLockRow{"Empty", [] { return std::string(); }},
                      StaleLockRow{"NotALock", [] { return std::string("not a lock\n"); }},
                      StaleLockRow{
                          "EndedProcess",
                          [] { return std::to_string(EndedProcessId()) + "\nvaldex4\n"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortBehindALink, LockNamingALiveProcessKeepsThePortBusy) {
    const std::string lock = std::to_string(::getpid()) + "\n" + valdex::OwnImageName() + "\n";
    plantLock(lock);

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOpenFailed);

    EXPECT_THAT(m_port.lastError(),
                HasSubstr(m_link + " is busy: locked by process " + std::to_string(::getpid())));
    EXPECT_EQ(valdex::test::ReadTextFile(m_lockPath), lock);
}

TEST_F(PortBehindALink, PortOpenedByAnotherHolderIsBusyUntilItCloses) {
    valdex::QtSerialPort holder;
    ASSERT_EQ(holder.open(m_link), valdex::kSerialOk) << holder.lastError();

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOpenFailed);
    EXPECT_THAT(m_port.lastError(), HasSubstr("locked by process " + std::to_string(::getpid())));
    EXPECT_TRUE(holder.isOpen());

    holder.close();
    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOk) << m_port.lastError();
}

// Qt locks its file while it writes it; an empty file locked so is a lock being taken, not a
// stale one.
TEST_F(PortBehindALink, EmptyLockThatIsBeingWrittenIsLeftAlone) {
    plantLock("");
    const int writer = ::open(m_lockPath.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOpenFailed);

    EXPECT_THAT(m_port.lastError(), HasSubstr(m_link + " is locked: " + m_lockPath));
    EXPECT_TRUE(valdex::test::FileExists(m_lockPath));
    ::close(writer);
}

// A run under sudo that was killed leaves a lock an ordinary user may not remove from the shared
// lock folder; the reason names the file so that an administrator can.
TEST_F(PortBehindALink, StaleLockOfAnotherUserIsReportedWithItsPath) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's lock needs root";
    plantLock("");
    ASSERT_EQ(::chmod(m_slavePath.c_str(), 0666), 0);
    std::optional<FileAccessAsNobody> asNobody;
    if (!accessFilesAsNobody(asNobody))
        GTEST_SKIP() << "this process may not change its file-system user";

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOpenFailed);

    EXPECT_THAT(m_port.lastError(),
                HasSubstr(m_lockPath + " is in use or may not be removed by this user"));
}

TEST_F(PortBehindALink, DeviceTheUserMayNotOpenGivesTheDialoutHint) {
    ASSERT_EQ(::chmod(m_slavePath.c_str(), 0), 0);
    std::optional<FileAccessAsNobody> asNobody;
    if (::geteuid() == 0 && !accessFilesAsNobody(asNobody))
        GTEST_SKIP() << "root opens any device, and may not change its file-system user";

    EXPECT_EQ(m_port.open(m_link), valdex::kSerialOpenFailed);

    EXPECT_THAT(m_port.lastError(),
                AllOf(HasSubstr("permission denied on " + m_link), HasSubstr("dialout")));
}

struct FailureRow {
    const char* name;
    const char* portName;
    const char* reason;
};

class PortOpenFailureTest : public PortBehindALink,
                            public ::testing::WithParamInterface<FailureRow> {};

TEST_P(PortOpenFailureTest, ReasonNamesThePortAndIsClearedByTheNextOpen) {
    EXPECT_EQ(m_port.open(GetParam().portName), valdex::kSerialOpenFailed);
    EXPECT_EQ(m_port.lastError(), GetParam().reason);

    ASSERT_EQ(m_port.open(m_link), valdex::kSerialOk);
    EXPECT_EQ(m_port.lastError(), "");
}

INSTANTIATE_TEST_SUITE_P(Ports, PortOpenFailureTest,
                         ::testing::Values(FailureRow{"MissingDevice", "/nonexistent/ttyUSB0",
                                                      "no such device: /nonexistent/ttyUSB0"},
                                           FailureRow{"UnknownName", "COM9", "no such port: COM9"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
