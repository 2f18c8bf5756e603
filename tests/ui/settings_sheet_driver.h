#pragma once

#include "main_dlg_fixture.h"
#include "ui/com_settings.h"
#include "ui/dialog_units.h"
#include "ui/options_page.h"
#include "ui/settings_sheet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

// The settings sheet worked as an operator works it: its controls by their ids, its tabs and
// buttons clicked, and the main window's Settings pressed with the sheet operated while it is open.
namespace valdex::test {

// Every setting the sheet edits.
struct HeldSettings {
    std::string portName;
    int baud, dataBits;
    Parity parity;
    StopBits stopBits;
    Handshaking handshaking;
    int timeoutMs;
    valdex::CalTime storeHourStart, storeHourEnd;
    bool logNonStoreHourEntrance, logError, logAll, debugMode;
    std::string boxVersion;
    bool autoExit;
    int autoExitMin;
    bool operator==(const HeldSettings&) const = default;
};

// The settings the sheet edits, as the collector holds them.
inline HeldSettings Held(const ConfigValues& v) {
    return {v.portName,    v.baud,      v.dataBits,       v.parity,       v.stopBits,
            v.handshaking, v.timeoutMs, v.storeHourStart, v.storeHourEnd, v.logNonStoreHourEntrance,
            v.logError,    v.logAll,    v.debugMode,      v.boxVersion,   v.autoExit,
            v.autoExitMin};
}

inline constexpr int kOptionsTab = 0;
inline constexpr int kCommunicationTab = 1;

// Communication page controls.
inline constexpr int kHandshakingList = 1019;
inline constexpr int kStopBitsList = 1018;
inline constexpr int kParityList = 1017;
inline constexpr int kBaudRateList = 1015;
inline constexpr int kDataBitsList = 1016;
inline constexpr int kPortList = 1021;
inline constexpr int kTimeoutBox = 1007;
// Options page controls.
inline constexpr int kTimeFrom = 1018;
inline constexpr int kTimeTo = 1019;
inline constexpr int kDebugModeCheck = 1023;
inline constexpr int kBoxVersionCombo = 1015;
inline constexpr int kAutoExitMinBox = 1007;
inline constexpr int kAutoExitCheck = 1025;

template <typename Control>
Control* ComControl(SettingsSheet& sheet, int id) {
    return static_cast<Control*>(FindControl(&sheet.comPage(), id));
}

template <typename Control>
Control* OptionsControl(SettingsSheet& sheet, int id) {
    return static_cast<Control*>(FindControl(&sheet.optionsPage(), id));
}

inline void ClickTab(SettingsSheet& sheet, int index) {
    QTabBar* bar = sheet.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

inline void ClickButton(SettingsSheet& sheet, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

inline void ClickOk(SettingsSheet& sheet) {
    ClickButton(sheet, QDialogButtonBox::Ok);
}

inline void TypeInto(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
}

// Presses Settings; `operate` works the open sheet as the operator would. A sheet that
// `operate` leaves open is cancelled.
inline void RunSettings(CMainDlg& dialog, const std::function<void(SettingsSheet&)>& operate) {
    bool operated = false;
    QTimer::singleShot(0, [&] {
        SettingsSheet* sheet = dialog.findChild<SettingsSheet*>();
        ASSERT_NE(sheet, nullptr);
        operated = true;
        operate(*sheet);
        if (sheet->isVisible())
            sheet->reject();
    });
    dialog.OnSettings();
    EXPECT_TRUE(operated);
}

class SettingsSheetTest : public MainDlgFixture {
  protected:
    void runSettings(const std::function<void(SettingsSheet&)>& operate) {
        RunSettings(*dialog, operate);
    }

    HeldSettings held() const { return Held(dialog->collector().settings()); }
    std::string configFile() const { return ReadTextFile("valdex4.ini"); }

    void expectNothingApplied(const HeldSettings& before, const std::string& fileBefore) {
        EXPECT_EQ(held(), before);
        EXPECT_EQ(configFile(), fileBefore);
    }
};

} // namespace valdex::test
