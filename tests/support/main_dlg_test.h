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
    // A window on a fresh serial line and timers; serial and the timer pointers point at them
    // while it lives.
    std::unique_ptr<CMainDlg> makeDialog(const std::string& commandLine = "") {
        MainDlgServices services;
        services.clock = &clock;
        services.messages = &messages;
        auto serialPort = std::make_unique<FakeSerialPort>();
        serial = serialPort.get();
        services.serial = std::move(serialPort);
        services.responseTimer = MakeTimer(responseTimer);
        services.answerQuietTimer = MakeTimer(answerQuietTimer);
        services.deadlineTimer = MakeTimer(deadlineTimer);
        services.autoExitTimer = MakeTimer(autoExitTimer);
        services.traceRefreshTimer = MakeTimer(traceRefreshTimer);
        return std::make_unique<CMainDlg>(std::move(services), SplitCommandLine(commandLine));
    }

    // Whether any of the collection's timers runs.
    bool anyCollectionTimerRuns() const {
        return responseTimer->isActive() || answerQuietTimer->isActive() ||
               deadlineTimer->isActive() || autoExitTimer->isActive();
    }

    ScopedWorkDir workDir;
    FakeClock clock;
    RecordingMessageBoxes messages;
    FakeSerialPort* serial = nullptr;
    // The collection's timers.
    FakeTimer* responseTimer = nullptr;
    FakeTimer* answerQuietTimer = nullptr;
    FakeTimer* deadlineTimer = nullptr;
    FakeTimer* autoExitTimer = nullptr;
    // The trace pane's refresh timer.
    FakeTimer* traceRefreshTimer = nullptr;

  private:
    // A fresh timer for the window, which `reached` then points at.
    static std::unique_ptr<Timer> MakeTimer(FakeTimer*& reached) {
        auto timer = std::make_unique<FakeTimer>();
        reached = timer.get();
        return timer;
    }
};

} // namespace valdex::test
