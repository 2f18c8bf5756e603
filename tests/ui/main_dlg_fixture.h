#pragma once

#include "polling/poll_run.h"
#include "polling/poll_state.h"
#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

// The main window started from a configuration file on a serial line and timers held in
// memory, with its first poll run over: what an operator meets when the window is ready.
class MainDlgFixture : public MainDlgTest {
  protected:
    void start(const std::string& configText = ConfigFileText()) {
        WriteTextFile("valdex4.ini", configText);
        dialog = makeDialog();
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_NO_FATAL_FAILURE(finishPollRun());
        serial->written.clear();
        serial->openCalls.clear();
        serial->lastLine.reset();
        serial->lastHandshaking.reset();
        for (FakeTimer* timer : {responseTimer, answerQuietTimer, deadlineTimer, autoExitTimer})
            timer->period.reset();
    }

    // No unit answers: every response time-out calls the next letter, until the last ends the run.
    void finishPollRun() {
        for (int call = 0; call < 64 && pollState() != PollState::Idle; ++call)
            responseTimer->fire();
        ASSERT_EQ(pollState(), PollState::Idle);
    }

    PollState pollState() const { return dialog->collector().pollRun().state(); }

    std::unique_ptr<CMainDlg> dialog;
};

} // namespace valdex::test
