#pragma once

#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/main_dlg.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

// A test of the main window in a scratch working folder, its platform services replaced by
// fakes the test can reach. A fixture that keeps its window declares it as its own member, so
// the window goes (and runs its exit steps) while the working folder still exists.
class MainDlgTest : public ::testing::Test {
  protected:
    // A window on a fresh serial line and timers; serial, timers and traceTimers point at them
    // while it lives.
    std::unique_ptr<CMainDlg> makeDialog(const std::string& commandLine = "") {
        MainDlgServices services;
        services.clock = &clock;
        services.messages = &messages;
        auto serialPort = std::make_unique<FakeSerialPort>();
        auto collectionTimers = std::make_unique<FakeTimers>();
        auto paneTimers = std::make_unique<FakeTimers>();
        serial = serialPort.get();
        timers = collectionTimers.get();
        traceTimers = paneTimers.get();
        services.serial = std::move(serialPort);
        services.timers = std::move(collectionTimers);
        services.traceTimers = std::move(paneTimers);
        return std::make_unique<CMainDlg>(std::move(services), commandLine);
    }

    ScopedWorkDir workDir;
    FakeClock clock;
    RecordingMessageBoxes messages;
    FakeSerialPort* serial = nullptr;
    // The collection's timers: response, quiet, deadline and auto-exit.
    FakeTimers* timers = nullptr;
    // The trace pane's refresh timer.
    FakeTimers* traceTimers = nullptr;
};

} // namespace valdex::test
