#pragma once

#include "tests/support/calendar.h"
#include "tests/support/main_dlg_test.h"

#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class CMainDlgTestAccess {
  public:
    // Puts the dialog where the poll run is when a unit's dump is complete: the unit is current
    // and has its tree item.
    static void UnitFound(CMainDlg& dlg, char letter) {
        dlg.m_unit = letter;
        dlg.m_unitItem = dlg.addTreeItem(nullptr, std::string(1, letter), 1);
    }
    static QTreeWidgetItem* unitItem(CMainDlg& dlg) { return dlg.m_unitItem; }
    static std::string& boxVersion(CMainDlg& dlg) { return dlg.m_boxVersion; }
    static bool& logAll(CMainDlg& dlg) { return dlg.m_logAll; }
    static void SetDumpTimes(CMainDlg& dlg, char letter, valdex::CalTime last,
                             valdex::CalTime clockRead) {
        const auto unit = static_cast<std::size_t>(letter - 'a');
        dlg.m_lastDumpTime[unit] = last;
        dlg.m_newDumpTime[unit] = clockRead;
    }
};

namespace valdex::test {

// A dialog in a scratch working folder, with the PC clock at 2006-03-01 12:00.
class CountsDialogTest : public MainDlgTest {
  protected:
    void SetUp() override {
        clock.time = LocalTime(2006, 3, 1, 12, 0);
        m_dlg = makeDialog();
    }

    CMainDlg& dlg() { return *m_dlg; }

    // What the activity log holds after its start banner.
    static std::string LoggedAfterBanner() {
        const std::string log = ReadTextFile("log.all");
        const std::string bannerEnd = "====================\r\n";
        const auto end = log.find(bannerEnd);
        return end == std::string::npos ? log : log.substr(end + bannerEnd.size());
    }

    std::unique_ptr<CMainDlg> m_dlg;
};

} // namespace valdex::test
