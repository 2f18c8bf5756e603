#pragma once

#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/CMainDlg.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

// A test of the main window in a scratch working folder, its platform services replaced by
// fakes the test can reach. A fixture that keeps its window declares it as its own member, so
// the window goes (and runs its exit steps) while the working folder still exists.
class MainDlgTest : public ::testing::Test {
  protected:
    // A window on a fresh serial line and timers; serial and timers point at them while it lives.
    std::unique_ptr<CMainDlg> makeDialog(const std::string& commandLine = "") {
        MainDlgServices services;
        services.clock = &clock;
        services.messages = &messages;
        auto serialPort = std::make_unique<FakeSerialPort>();
        auto fakeTimers = std::make_unique<FakeTimers>();
        serial = serialPort.get();
        timers = fakeTimers.get();
        services.serial = std::move(serialPort);
        services.timers = std::move(fakeTimers);
        return std::make_unique<CMainDlg>(std::move(services), commandLine);
    }

    ScopedWorkDir workDir;
    FakeClock clock;
    RecordingMessageBoxes messages;
    FakeSerialPort* serial = nullptr;
    FakeTimers* timers = nullptr;
};

} // namespace valdex::test
