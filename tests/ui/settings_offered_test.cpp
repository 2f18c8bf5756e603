#include "platform/serial_devices.h"
#include "settings_sheet_driver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTimeEdit>

// What the sheet offers: only line settings Linux can set, only ports this machine has besides
// the one valdex4.ini names, store hours to the minute, and a port field that shows a stable
// device name whole.
namespace {

using valdex::SettingsSheet;
using namespace valdex::test;

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int index = 0; index < list->count(); ++index)
        entries.append(list->itemText(index));
    return entries;
}

TEST_F(SettingsSheetTest, TheLineListsOfferOnlyWhatLinuxCanSet) {
    const struct {
        int list;
        QStringList entries;
    } rows[] = {
        {kBaudRateList,
         {"1200", "2400", "9600", "14400", "19200", "38400", "56000", "57600", "115200"}},
        {kDataBitsList, {"5", "6", "7", "8"}},
        {kParityList, {"NONE", "ODD", "EVEN", "MARK", "SPACE"}},
        // No "1.5": Linux has no one and a half stop bits.
        {kStopBitsList, {"1", "2"}},
        {kHandshakingList, {"OFF", "SOFTWARE", "HARDWARE"}},
    };
    start();
    runSettings([&rows](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        for (const auto& row : rows)
            EXPECT_EQ(Entries(ComControl<QComboBox>(sheet, row.list)), row.entries) << row.list;
    });
}

// A valdex4.ini written before may hold one and a half stop bits (1), or two (2); the first is no
// entry of the list any more.
TEST_F(SettingsSheetTest, StoredStopBitsShowTheirEntryOrNone) {
    const struct {
        const char* stored;
        int index;
    } rows[] = {{"0", 0}, {"2", 1}, {"1", -1}};
    for (const auto& row : rows) {
        start(ConfigFileText({{"STOP_BITS", row.stored}}));
        runSettings([&row](SettingsSheet& sheet) {
            ClickTab(sheet, kCommunicationTab);
            EXPECT_EQ(ComControl<QComboBox>(sheet, kStopBitsList)->currentIndex(), row.index)
                << row.stored;
        });
    }
}

// COM1 to COM4 are offered only where valdex4.ini names them: a serial device present is listed
// by its path or stable name, and nothing else but the configured port is.
TEST_F(SettingsSheetTest, ThePortListHoldsThePortsPresentAndTheConfiguredOne) {
    const std::string configured = "/dev/ttyUSB-not-plugged-in";
    start(ConfigFileText({{"PORT", configured}}));
    runSettings([&configured](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        const QComboBox* list = ComControl<QComboBox>(sheet, kPortList);
        EXPECT_EQ(list->currentText(), QString::fromStdString(configured));
        for (const QString& entry : Entries(list)) {
            if (entry.toStdString() == configured)
                continue;
            EXPECT_FALSE(entry.startsWith("COM")) << entry.toStdString();
            EXPECT_TRUE(valdex::DeviceExists(entry.toStdString())) << entry.toStdString();
        }
        EXPECT_EQ(Entries(list).count(QString::fromStdString(configured)), 1);
    });
}

// A file that says COM1 keeps it, listed and chosen, whether or not /dev/ttyS0 is there.
TEST_F(SettingsSheetTest, AStoredComPortIsShownAsTheFileNamesIt) {
    start();
    runSettings([](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        const QComboBox* list = ComControl<QComboBox>(sheet, kPortList);
        EXPECT_EQ(list->currentText(), "COM1");
        EXPECT_EQ(Entries(list).count("COM1"), 1);
        // A device they would name is listed by its own path.
        for (const char* other : {"COM2", "COM3", "COM4"})
            EXPECT_FALSE(Entries(list).contains(other)) << other;
    });
}

TEST_F(SettingsSheetTest, StoreHoursShowHoursAndMinutesOnly) {
    start(ConfigFileText({{"STORE_HOUR_START", "8:5"}, {"STORE_HOUR_END", "21:30"}}));
    runSettings([](SettingsSheet& sheet) {
        EXPECT_EQ(OptionsControl<QTimeEdit>(sheet, kTimeFrom)->text(), "08:05");
        EXPECT_EQ(OptionsControl<QTimeEdit>(sheet, kTimeTo)->text(), "21:30");
        ClickOk(sheet);
    });
    EXPECT_EQ(configFile(),
              ConfigFileText({{"STORE_HOUR_START", "08:05"}, {"STORE_HOUR_END", "21:30"}}));
}

// The README recommends a stable name such as this one; the field shows all of it, not its end
// alone.
TEST_F(SettingsSheetTest, ThePortFieldShowsAStableDeviceNameWhole) {
    const std::string stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K3XQ7L-if00-port0";
    start(ConfigFileText({{"PORT", stableName}}));
    runSettings([&stableName](SettingsSheet& sheet) {
        ClickTab(sheet, kCommunicationTab);
        const QLineEdit* field = ComControl<QComboBox>(sheet, kPortList)->lineEdit();
        ASSERT_EQ(field->text().toStdString(), stableName);
        // QLineEdit keeps two pixels clear on each side of its text.
        const int textWidth = field->fontMetrics().horizontalAdvance(field->text());
        EXPECT_LE(textWidth + 4, field->contentsRect().width());
    });
}

} // namespace
