#pragma once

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
        dialog->EndPollRun();
        serial->written.clear();
        serial->openCalls.clear();
        serial->lastLine.clear();
        serial->lastHandshaking = -1;
        timers->periods.clear();
    }

    std::unique_ptr<CMainDlg> dialog;
};

} // namespace valdex::test
