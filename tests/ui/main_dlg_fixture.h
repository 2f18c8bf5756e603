#pragma once

#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/CMainDlg.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

// A configuration file with every settings key, each serial value one that its list offers.
inline std::string SettingsConfigText(const std::string& timeout = "200",
                                      const std::string& autoExitMin = "30") {
    return "PORT=COM1\r\nBAUD=9600\r\nDATA_BITS=8\r\nPARITY=0\r\nSTOP_BITS=0\r\nHANDSHAKING=0\r\n"
           "TIMEOUT=" +
           timeout +
           "\r\nUNITS_FOUND=\r\nSTORE_HOUR_START=08:00\r\nSTORE_HOUR_END=21:00\r\n"
           "LOG_NON_STORE_HOUR_ENTRANCE=0\r\nLOG_ERROR=1\r\nLOG_ALL=0\r\nDEBUG_MODE=0\r\n"
           "BOX_VER=2\r\nAUTO_EXIT=0\r\nAUTO_EXIT_INT=" +
           autoExitMin + "\r\n#END\r\n";
}

// The main window started from a configuration file on a serial line and timers held in
// memory, with its first poll run over: what an operator meets when the window is ready.
class MainDlgFixture : public ::testing::Test {
  protected:
    void start(const std::string& configText = SettingsConfigText()) {
        WriteTextFile("valdex4.ini", configText);
        MainDlgServices services;
        services.clock = &clock;
        services.messages = &messages;
        auto serialPort = std::make_unique<FakeSerialPort>();
        auto fakeTimers = std::make_unique<FakeTimers>();
        serial = serialPort.get();
        timers = fakeTimers.get();
        services.serial = std::move(serialPort);
        services.timers = std::move(fakeTimers);
        dialog = std::make_unique<CMainDlg>(std::move(services), "");
        ASSERT_TRUE(dialog->OnInitDialog());
        dialog->EndPollRun();
        serial->written.clear();
        serial->openCalls.clear();
        serial->lastLine.clear();
        serial->lastHandshaking = -1;
        timers->periods.clear();
    }

    ScopedWorkDir workDir;
    FakeClock clock;
    RecordingMessageBoxes messages;
    FakeSerialPort* serial = nullptr;
    FakeTimers* timers = nullptr;
    std::unique_ptr<CMainDlg> dialog;
};

} // namespace valdex::test
