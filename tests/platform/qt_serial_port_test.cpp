#include "platform/qt_serial_port.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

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

struct HandshakingRow {
    const char* name;
    int mode;
    tcflag_t flagsOn;
    tcflag_t flagsOff;
};

class HandshakingTest : public QtSerialPortOnAPseudoTerminal,
                        public ::testing::WithParamInterface<HandshakingRow> {};

TEST_P(HandshakingTest, SetsXonXoffOnlyForSoftwareAndNeverRestartsOutputOnAnyByte) {
    const HandshakingRow& row = GetParam();
    ASSERT_EQ(m_port.setHandshaking(2), valdex::kSerialOk);

    EXPECT_EQ(m_port.setHandshaking(row.mode), valdex::kSerialOk);

    EXPECT_EQ(inputFlags() & row.flagsOn, row.flagsOn);
    EXPECT_EQ(inputFlags() & row.flagsOff, 0U);
    EXPECT_TRUE(m_port.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HandshakingTest,
    ::testing::Values(HandshakingRow{"None", 0, 0, IXON | IXOFF | IXANY},
                      HandshakingRow{"Hardware", 1, 0, IXON | IXOFF | IXANY},
                      HandshakingRow{"Software", 2, IXON | IXOFF, IXANY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtSerialPortOnAPseudoTerminal, UnknownHandshakingIsRefused) {
    EXPECT_NE(m_port.setHandshaking(3), valdex::kSerialOk);
    EXPECT_NE(m_port.setHandshaking(-1), valdex::kSerialOk);
}

} // namespace
