/*
 * Drives the settings sheet through the main window's Settings action and checks what comes out of
 * it: the settings the collector holds, the text of valdex4.ini, the messages shown and the calls
 * made on the fake serial port. A typical case calls start(), then runSettings() with a callback
 * that works the open sheet, and makes its checks once that call has returned. A callback that
 * only looks at controls may leave the sheet open, since the driver then cancels it. The last case
 * builds its own dialog over a real Qt serial port on a pseudo-terminal.
 */
#include "platform/local_time.h"
#include "platform/qt_serial_port.h"
#include "settings_sheet_driver.h"
#include "ui/com_settings.h"
#include "ui/dialog_units.h"
#include "ui/options_page.h"
#include "ui/settings_sheet.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <pty.h>
#include <unistd.h>

namespace {

using valdex::CMainDlg;
using valdex::MainDlgServices;
using valdex::SettingsSheet;
using namespace valdex::test;

TEST_F(SettingsSheetTest, CancelOrCloseChangesNothingAfterEditing) {
    start();
    const HeldSettings before = held();
    const std::string fileBefore = configFile();
    const std::function<void(SettingsSheet&)> dismissals[] = {
        [](SettingsSheet& sheet) { ClickButton(sheet, QDialogButtonBox::Cancel); },
        [](SettingsSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); },
    };
    for (const auto& dismiss : dismissals) {
        runSettings([&](SettingsSheet& sheet) {
            // The edits touch both pages, so a dismissal that applied just one of them would still
            // be noticed.
            OptionsControl<QTimeEdit>(sheet, kTimeTo)->setTime(QTime(23, 0));
            ClickTab(sheet, kCommunicationTab);
            ComControl<QComboBox>(sheet, kBaudRateList)->setCurrentIndex(0);
            TypeInto(ComControl<QComboBox>(sheet, kPortList)->lineEdit(), "/dev/ttyUSB9");
            dismiss(sheet);
            // This has to be checked inside the callback: RunSettings rejects a sheet that is
            // still visible, which would hide a dismissal that did nothing.
            EXPECT_FALSE(sheet.isVisible());
        });
    }
    // One comparison serves both rounds, because the baseline was taken before the first and a
    // change made by either would still be there.
    expectNothingApplied(before, fileBefore);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsSheetTest, StoreHoursThatDoNotEndAfterTheyStartAreRefused) {
    // The rows sit on the edge of the rule: an end equal to the start is refused, and so is
    // 07:59:59, one second before it.
    const struct {
        QTime from, to;
    } rows[] = {{QTime(8, 0), QTime(8, 0)}, {QTime(8, 0), QTime(7, 59, 59)}};
    start();
    const HeldSettings before = held();
    const std::string fileBefore = configFile();
    for (const auto& row : rows) {
        messages.shown.clear();
        runSettings([&](SettingsSheet& sheet) {
            OptionsControl<QTimeEdit>(sheet, kTimeFrom)->setTime(row.from);
            OptionsControl<QTimeEdit>(sheet, kTimeTo)->setTime(row.to);
            ClickTab(sheet, kCommunicationTab);
            // A timeout of 300 is acceptable in itself, so the final check also shows that the
            // refused store hours hold back a good edit on the other page.
            TypeInto(ComControl<QLineEdit>(sheet, kTimeoutBox), "300");
            ClickOk(sheet);
        });
        EXPECT_EQ(messages.shown,
                  std::vector<std::string>{"Store Hour end time should be later than start time"});
    }
    expectNothingApplied(before, fileBefore);
}

TEST_F(SettingsSheetTest, StoreHourEndRolledIntoTheNextDayStillEndsAfterTheStart) {
    // A QTime runs only from 00:00 to 23:59:59.999, so the time of day alone cannot express an end
    // of 24:00. Pressing OK without an edit must neither trip the end-after-start rule nor alter
    // the held end.
    start(ConfigFileText({{"STORE_HOUR_END", "24:00"}}));
    const HeldSettings before = held();
    runSettings([](SettingsSheet& sheet) { ClickOk(sheet); });
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(held(), before);
}

TEST_F(SettingsSheetTest, AcceptedLineSettingsReachTheCollectorAndTheFile) {
    start();
    // The expectation starts as a copy of what is held and changes four fields below, so the
    // comparison also fails if any other setting moves.
    HeldSettings expected = held();
    runSettings([](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        // These are list positions, not values: entry 4 is 19200 baud, entry 2 is 7 data bits,
        // entry 2 is even parity and entry 1 is two stop bits.
        ComControl<QComboBox>(sheet, kBaudRateList)->setCurrentIndex(4);
        ComControl<QComboBox>(sheet, kDataBitsList)->setCurrentIndex(2);
        ComControl<QComboBox>(sheet, kParityList)->setCurrentIndex(2);
        ComControl<QComboBox>(sheet, kStopBitsList)->setCurrentIndex(1);
        ClickOk(sheet);
    });

    EXPECT_TRUE(messages.shown.empty());
    expected.baud = 19200;
    expected.dataBits = 7;
    expected.parity = valdex::Parity::Even;
    expected.stopBits = valdex::StopBits::Two;
    EXPECT_EQ(held(), expected);
    // The whole file is compared, so a stray change to another line fails too. Stop bits are
    // stored as 2 although the chosen list entry is 1.
    EXPECT_EQ(configFile(),
              ConfigFileText(
                  {{"BAUD", "19200"}, {"DATA_BITS", "7"}, {"PARITY", "2"}, {"STOP_BITS", "2"}}));
}

TEST_F(SettingsSheetTest, HandshakingListOrderDiffersFromItsNumbers) {
    using valdex::Handshaking;
    // Software is entry 1 but stored as 2, and Hardware is entry 2 but stored as 1. Code that
    // saved the list position as it is would swap the two, while None, 0 in both, would not show
    // the mistake.
    const struct {
        int listIndex;
        Handshaking mode;
        const char* stored;
    } rows[] = {{0, Handshaking::None, "0"},
                {1, Handshaking::Software, "2"},
                {2, Handshaking::Hardware, "1"}};
    start();
    for (const auto& row : rows) {
        runSettings([&](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            ComControl<QComboBox>(sheet, kHandshakingList)->setCurrentIndex(row.listIndex);
            ClickOk(sheet);
        });
        EXPECT_EQ(held().handshaking, row.mode);
        // The mode must reach the port as well as the settings, otherwise the line would go on
        // with the old handshaking until something else set it.
        EXPECT_EQ(serial->lastHandshaking, row.mode);
        // The line ending is part of the searched text, so the stored number has to match whole
        // and not just by its first digit.
        EXPECT_NE(configFile().find(std::string("HANDSHAKING=") + row.stored + "\r\n"),
                  std::string::npos);
        // A combo box reports -1 when nothing is selected, so -2 can only mean that the callback
        // never read the list.
        int shown = -2;
        // The second opening checks the way back, from the stored number to the list position. It
        // presses nothing, so the driver cancels it.
        runSettings([&](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            shown = ComControl<QComboBox>(sheet, kHandshakingList)->currentIndex();
        });
        EXPECT_EQ(shown, row.listIndex) << "HANDSHAKING=" << row.stored;
    }
}

// The port refuses to open or to take the line: the operator is told and the file keeps what
// it held.
TEST_F(SettingsSheetTest, PortOrLineThatThePortRefusesIsReportedAndNotSaved) {
    const struct {
        const char* name;
        int openResult;
        int setLineResult;
        const char* port; // nullptr keeps the port
        const char* message;
    } rows[] = {
        {"port", valdex::kSerialOpenFailed, valdex::kSerialOk, "COM3",
         "Failed to open comm port:COM3"},
        {"line", valdex::kSerialOk, valdex::kSerialBadSetting, nullptr,
         "Failed to setup comm port"},
    };
    for (const auto& row : rows) {
        start();
        const std::string fileBefore = configFile();
        // The refusals are set after start(), so that they meet the settings change under test and
        // not the opening of the window.
        serial->openResult = row.openResult;
        serial->setLineResult = row.setLineResult;
        messages.shown.clear();
        runSettings([&](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            if (row.port != nullptr)
                TypeInto(ComControl<QComboBox>(sheet, kPortList)->lineEdit(), row.port);
            // The row that keeps its port needs some line setting to change. In the other row this
            // edit must be dropped together with the refused port.
            ComControl<QComboBox>(sheet, kStopBitsList)->setCurrentIndex(1);
            ClickOk(sheet);
        });

        EXPECT_EQ(messages.shown, std::vector<std::string>{row.message}) << row.name;
        EXPECT_EQ(held().portName, "COM1") << row.name;
        EXPECT_EQ(configFile(), fileBefore) << row.name;
    }
}

TEST_F(SettingsSheetTest, TimeoutOutOfRangeIsRefusedOnlyOnceItsPageWasOpened) {
    start(ConfigFileText({{"TIMEOUT", "6000"}}));
    // The Communication page is never shown here, so its timeout of 6000, above the limit of 5000,
    // goes unchecked and OK succeeds. The value must then survive as it is, in the settings and in
    // the file.
    runSettings(ClickOk);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(held().timeoutMs, 6000);
    EXPECT_EQ(configFile(), ConfigFileText({{"TIMEOUT", "6000"}}));

    runSettings([this](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        ClickOk(sheet);
        ClickTab(sheet, kOptionsTab);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.tabs()->currentIndex(), kCommunicationTab);
        // Two copies are expected because the page is checked twice: once for OK and once for the
        // attempt to leave it by the Options tab. Both are refused, so the Communication tab stays
        // current.
        EXPECT_EQ(messages.shown,
                  std::vector<std::string>(2, "Please enter an integer between 0 and 5000."));
        // The focus returns to the box at fault, so the operator can type the correction at once.
        EXPECT_EQ(sheet.focusWidget(), ComControl<QLineEdit>(sheet, kTimeoutBox));
        // 5000 is the upper limit itself and must be accepted.
        TypeInto(ComControl<QLineEdit>(sheet, kTimeoutBox), "5000");
        ClickOk(sheet);
    });
    EXPECT_EQ(held().timeoutMs, 5000);
    EXPECT_EQ(configFile(), ConfigFileText({{"TIMEOUT", "5000"}}));
}

TEST_F(SettingsSheetTest, EditBoxWithoutAWholeNumberKeepsThePageOpen) {
    start();
    // The samples are letters, a number with a letter after it, nothing at all, two numbers with a
    // space between, and a lone minus sign. None may be read in part, for example "12a" as 12.
    for (const char* typed : {"abc", "12a", "", "1 2", "-"}) {
        messages.shown.clear();
        runSettings([&](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            TypeInto(ComControl<QLineEdit>(sheet, kTimeoutBox), typed);
            ClickOk(sheet);
            EXPECT_TRUE(sheet.isVisible()) << typed;
        });
        // Text that is no whole number gets this message, not the one that names the range.
        EXPECT_EQ(messages.shown, std::vector<std::string>{"Please enter an integer."}) << typed;
    }
    // The timeout is still the 200 it was at the start, as every round ended with the sheet
    // cancelled.
    EXPECT_EQ(held().timeoutMs, 200);
}

TEST_F(SettingsSheetTest, AutoExitMinutesAreValidatedEvenWhenAutoExitIsOff) {
    // 0 lies just below the lowest allowed value of 1, and auto exit stays off for the whole test,
    // so the check cannot depend on the box being ticked.
    start(ConfigFileText({{"AUTO_EXIT_INT", "0"}}));
    runSettings([this](SettingsSheet& sheet) {
        EXPECT_FALSE(OptionsControl<QCheckBox>(sheet, kAutoExitCheck)->isChecked());
        ClickOk(sheet);
        ClickTab(sheet, kCommunicationTab);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.tabs()->currentIndex(), kOptionsTab);
        // OK and the click on the other tab each run the check, hence two messages. No tab had to
        // be clicked first, because the sheet opens on the Options page.
        EXPECT_EQ(messages.shown,
                  std::vector<std::string>(2, "Please enter an integer between 1 and 600."));
        TypeInto(OptionsControl<QLineEdit>(sheet, kAutoExitMinBox), "600");
        ClickOk(sheet);
    });
    EXPECT_EQ(held().autoExitMin, 600);
    EXPECT_FALSE(held().autoExit);
    EXPECT_EQ(configFile(), ConfigFileText({{"AUTO_EXIT_INT", "600"}}));
}

TEST_F(SettingsSheetTest, BoxVersionTextCountsAsTyped) {
    start();
    runSettings([](SettingsSheet& sheet) {
        QComboBox* box = OptionsControl<QComboBox>(sheet, kBoxVersionCombo);
        // The text goes into the edit line of the combo box and no entry is picked, so the setting
        // has to come from the text and not from the selected entry.
        TypeInto(box->lineEdit(), "3");
        ClickOk(sheet);
    });
    EXPECT_EQ(held().boxVersion, "3");
    EXPECT_EQ(configFile(), ConfigFileText({{"BOX_VER", "3"}}));
}

TEST_F(SettingsSheetTest, BoxVersionShowsTheFirstEntryItBeginsOrElseItsText) {
    // The held text must begin an entry, not the other way round: "12" starts with the entry "1"
    // but begins no entry, so it gives -1. The box still shows such a text, as it does for "7".
    const struct {
        const char* held;
        int index;
        const char* text;
    } rows[] = {{"2", 1, "2"}, {"1", 0, "1"}, {"7", -1, "7"}, {"12", -1, "12"}};
    for (const auto& row : rows) {
        start(ConfigFileText({{"BOX_VER", row.held}}));
        runSettings([&](SettingsSheet& sheet) {
            QComboBox* box = OptionsControl<QComboBox>(sheet, kBoxVersionCombo);
            EXPECT_EQ(box->currentIndex(), row.index) << row.held;
            EXPECT_EQ(box->currentText(), row.text);
        });
    }
}

TEST_F(SettingsSheetTest, SecondOpeningShowsTheValuesAcceptedTheFirstTime) {
    start();
    runSettings([](SettingsSheet& sheet) {
        OptionsControl<QTimeEdit>(sheet, kTimeFrom)->setTime(QTime(7, 30));
        OptionsControl<QCheckBox>(sheet, kDebugModeCheck)->setChecked(true);
        ClickTab(sheet, kCommunicationTab);
        ComControl<QComboBox>(sheet, kBaudRateList)->setCurrentIndex(8);
        // Entry 2 is HARDWARE, which the file check at the end expects as HANDSHAKING=1.
        ComControl<QComboBox>(sheet, kHandshakingList)->setCurrentIndex(2);
        TypeInto(ComControl<QLineEdit>(sheet, kTimeoutBox), "500");
        ClickOk(sheet);
    });
    // If the first sheet had been refused, the second would show old values, so the test stops
    // here instead of reporting each of them.
    ASSERT_TRUE(messages.shown.empty());

    // Settings that were not edited, such as the 21:00 end and the port COM1, are read along with
    // the edited ones.
    runSettings([](SettingsSheet& sheet) {
        EXPECT_EQ(OptionsControl<QTimeEdit>(sheet, kTimeFrom)->time(), QTime(7, 30));
        EXPECT_EQ(OptionsControl<QTimeEdit>(sheet, kTimeTo)->time(), QTime(21, 0));
        EXPECT_TRUE(OptionsControl<QCheckBox>(sheet, kDebugModeCheck)->isChecked());
        ClickTab(sheet, kCommunicationTab);
        EXPECT_EQ(ComControl<QComboBox>(sheet, kBaudRateList)->currentText(), "115200");
        EXPECT_EQ(ComControl<QComboBox>(sheet, kHandshakingList)->currentText(), "HARDWARE");
        EXPECT_EQ(ComControl<QComboBox>(sheet, kPortList)->currentText(), "COM1");
        EXPECT_EQ(ComControl<QLineEdit>(sheet, kTimeoutBox)->text(), "500");
    });
    EXPECT_EQ(configFile(), ConfigFileText({{"TIMEOUT", "500"},
                                            {"STORE_HOUR_START", "07:30"},
                                            {"DEBUG_MODE", "1"},
                                            {"BAUD", "115200"},
                                            {"HANDSHAKING", "1"}}));
}

TEST_F(SettingsSheetTest, TypedDevicePathBecomesThePortAndIsOfferedNextTime) {
    start();
    runSettings([](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        TypeInto(ComControl<QComboBox>(sheet, kPortList)->lineEdit(), "/dev/pts/42");
        ClickOk(sheet);
    });
    EXPECT_EQ(held().portName, "/dev/pts/42");
    // The new port is opened exactly once, under the path as typed.
    EXPECT_EQ(serial->openCalls, std::vector<std::string>{"/dev/pts/42"});
    EXPECT_EQ(configFile(), ConfigFileText({{"PORT", "/dev/pts/42"}}));

    runSettings([](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        QComboBox* list = ComControl<QComboBox>(sheet, kPortList);
        // An index of 0 or more shows that the path is now an entry of the list and not merely
        // text in the edit line.
        EXPECT_GE(list->currentIndex(), 0);
        EXPECT_EQ(list->currentText(), "/dev/pts/42");
    });
}

// A name that a hand-edited file holds is shown as it stands and kept, never turned into another
// port: the port is not reopened and the file keeps the name.
TEST_F(SettingsSheetTest, AConfiguredNameOutsideTheListIsShownAndKept) {
    // The name differs from COM1 only in case, so a lookup that ignored case could replace it.
    start(ConfigFileText({{"PORT", "com1"}}));
    runSettings([](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        EXPECT_EQ(ComControl<QComboBox>(sheet, kPortList)->currentText(), "com1");
        ClickOk(sheet);
    });
    EXPECT_TRUE(serial->openCalls.empty());
    EXPECT_EQ(held().portName, "com1");
    EXPECT_EQ(configFile(), ConfigFileText({{"PORT", "com1"}}));
}

// A typed name that is not a path is the device of that name under /dev where there is one
// (/dev/null is on every machine), and otherwise stays as typed, so the port that fails to open
// is the one the operator named.
TEST_F(SettingsSheetTest, TypedPortNamesAreTriedUnderDevOrKeptAsTyped) {
    const struct {
        const char* typed;
        int openResult;
        // The order counts: after a failed open the port held before is opened again, so a refused
        // COM5 gives COM5 and then COM1.
        std::vector<std::string> openCalls;
        const char* port; // held afterwards
        std::vector<std::string> shown;
    } rows[] = {
        {"null", valdex::kSerialOk, {"/dev/null"}, "/dev/null", {}},
        {"COM2", valdex::kSerialOk, {"COM2"}, "COM2", {}},
        {"ttyNoSuchAdapter9",
         valdex::kSerialOpenFailed,
         {"ttyNoSuchAdapter9", "COM1"},
         "COM1",
         {"Failed to open comm port:ttyNoSuchAdapter9"}},
        {"COM5",
         valdex::kSerialOpenFailed,
         {"COM5", "COM1"},
         "COM1",
         {"Failed to open comm port:COM5"}},
    };
    for (const auto& row : rows) {
        start();
        serial->openResult = row.openResult;
        messages.shown.clear();
        runSettings([&row](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            TypeInto(ComControl<QComboBox>(sheet, kPortList)->lineEdit(), row.typed);
            ClickOk(sheet);
        });
        EXPECT_EQ(serial->openCalls, row.openCalls) << row.typed;
        EXPECT_EQ(held().portName, row.port) << row.typed;
        EXPECT_EQ(messages.shown, row.shown) << row.typed;
    }
}

// Even the longest stable names show whole in the open list, though the box keeps its width.
TEST_F(SettingsSheetTest, ThePortListOpensWideEnoughForItsLongestName) {
    const std::string longName =
        "/dev/serial/by-id/"
        "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
    start(ConfigFileText({{"PORT", longName}}));
    runSettings([&](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        QComboBox* list = ComControl<QComboBox>(sheet, kPortList);
        // The list must be open before it is measured, since its width is settled when it is
        // shown.
        list->showPopup();
        const QAbstractItemView* view = list->view();
        const int entry = list->findText(QString::fromStdString(longName));
        ASSERT_GE(entry, 0);
        const int textWidth = view->fontMetrics().horizontalAdvance(list->itemText(entry));
        // The viewport is the part left for the entries, without frame or scroll bar, so this
        // compares the room that the name really has.
        EXPECT_GT(view->viewport()->width(), textWidth);
        EXPECT_GT(view->width(), list->width());
        list->hidePopup();
    });
}

// The stop bits offered are those a real line takes: one and two, never one and a half, which
// Linux cannot set. (A pseudo-terminal keeps only 8 data bits and no parity, so it cannot show the
// same for the other lists.)
TEST(SettingsOnAPseudoTerminal, EveryOfferedStopBitsChoiceIsSet) {
    valdex::test::ScopedWorkDir workDir;
    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    // The dialog learns of the pseudo-terminal only through PORT, so the file has to be written
    // before the dialog is built.
    valdex::test::WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", slaveName}}));
    valdex::test::FakeClock clock;
    valdex::test::RecordingMessageBoxes messages;
    {
        // The inner block destroys the dialog, and the port with it, before the pseudo-terminal's
        // two ends are closed and while the clock and the message recorder, lent by pointer, still
        // exist.
        MainDlgServices services;
        services.clock = &clock;
        services.messages = &messages;
        services.serial = std::make_unique<valdex::QtSerialPort>();
        auto timer = std::make_unique<valdex::test::FakeTimer>();
        // The plain pointer is taken before ownership moves into the services, so that the test
        // can fire the timer later. It must not be used once the dialog is gone.
        valdex::test::FakeTimer* responseTimer = timer.get();
        services.responseTimer = std::move(timer);
        services.answerQuietTimer = std::make_unique<valdex::test::FakeTimer>();
        services.deadlineTimer = std::make_unique<valdex::test::FakeTimer>();
        services.autoExitTimer = std::make_unique<valdex::test::FakeTimer>();
        services.traceRefreshTimer = std::make_unique<valdex::test::FakeTimer>();
        CMainDlg dialog(std::move(services), valdex::CommandLineSplit{});
        ASSERT_TRUE(dialog.OnInitDialog());
        // Nobody answers on the pseudo-terminal: the response time-outs run the letters out.
        for (int call = 0;
             call < 64 && dialog.collector().pollRun().state() != valdex::PollState::Idle; ++call)
            responseTimer->fire();
        // The loop gives up after 64 time-outs, so this stops the test if polling has still not
        // come to rest.
        ASSERT_EQ(dialog.collector().pollRun().state(), valdex::PollState::Idle);
        ASSERT_TRUE(messages.shown.empty());

        // Entry 1 comes first, so that going back to entry 0 is a change as well. The file holds 2
        // for two stop bits and 0 for one.
        const struct {
            int listIndex;
            const char* written;
        } rows[] = {{1, "STOP_BITS=2\r\n"}, {0, "STOP_BITS=0\r\n"}};
        for (const auto& row : rows) {
            RunSettings(dialog, [&row](SettingsSheet& sheet) {
                ClickTab(sheet, kCommunicationTab);
                ComControl<QComboBox>(sheet, kStopBitsList)->setCurrentIndex(row.listIndex);
                ClickOk(sheet);
            });
            // A port that refused the line would have caused a message, so silence here means that
            // the terminal took the setting.
            EXPECT_TRUE(messages.shown.empty()) << row.written;
            EXPECT_NE(valdex::test::ReadTextFile("valdex4.ini").find(row.written),
                      std::string::npos);
        }
    }
    ::close(slave);
    ::close(master);
}

} // namespace
