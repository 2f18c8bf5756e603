#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"
#include "ui/dialog_units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <climits>
#include <gtest/gtest.h>
#include <optional>

class CMainDlgTestAccess {
  public:
    static const QList<QIcon>& images(const CMainDlg& dialog) { return dialog.m_images; }
    static const QIcon& icon(const CMainDlg& dialog) { return dialog.m_hIcon; }
};

namespace {

// A configuration the window starts with; the port is the fake's.
std::string Config(const std::string& autoExit = "0", const std::string& autoExitMin = "30") {
    return valdex::test::ConfigFileText(
        {{"PORT", "/dev/ttyS0"}, {"AUTO_EXIT", autoExit}, {"AUTO_EXIT_INT", autoExitMin}});
}

class WindowTest : public valdex::test::MainDlgTest {
  protected:
    CMainDlg& createWindow(const std::string& commandLine = "") {
        m_dialog = makeDialog(commandLine);
        return *m_dialog;
    }

    template <typename Control>
    Control* control(int id) const {
        return qobject_cast<Control*>(valdex::FindControl(m_dialog.get(), id));
    }

    std::unique_ptr<CMainDlg> m_dialog;
};

struct ButtonRow {
    int id;
    const char* text;
    bool enabled;
};

class ButtonTest : public WindowTest, public testing::WithParamInterface<ButtonRow> {};

TEST_P(ButtonTest, HasTheTemplatesTextAndState) {
    createWindow();
    const ButtonRow& row = GetParam();
    const QPushButton* button = control<QPushButton>(row.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), row.text);
    EXPECT_EQ(button->isEnabled(), row.enabled);
    // Enter presses SendCommand, and no other button.
    EXPECT_EQ(button->isDefault(), row.id == 1008);
}

INSTANTIATE_TEST_SUITE_P(
    Template, ButtonTest,
    testing::Values(ButtonRow{1001, "Settings", false}, ButtonRow{1008, "SendCommand", true},
                    ButtonRow{1010, "A Command", true}, ButtonRow{1012, "C Command", true},
                    ButtonRow{1013, "D Command", true}, ButtonRow{1014, "H Command", true},
                    ButtonRow{1015, "T Command", true}, ButtonRow{32771, "Loopback Test", false},
                    ButtonRow{1011, "Set To \nCurrent Time", true}),
    [](const testing::TestParamInfo<ButtonRow>& info) { return std::to_string(info.param.id); });

TEST_F(WindowTest, OtherControlsAreOfTheirKind) {
    createWindow();
    EXPECT_NE(control<QLineEdit>(1002), nullptr);
    const QPlainTextEdit* trace = control<QPlainTextEdit>(1007);
    ASSERT_NE(trace, nullptr);
    EXPECT_FALSE(trace->isReadOnly());
    EXPECT_NE(control<QTreeWidget>(1009), nullptr);
    EXPECT_NE(control<QLabel>(1016), nullptr);
    EXPECT_NE(control<QProgressBar>(1017), nullptr);
    EXPECT_EQ(m_dialog->windowTitle().toStdString(), "Valdex4");
    EXPECT_EQ(m_dialog->minimumSize(), m_dialog->maximumSize()); // not resizable
}

TEST_F(WindowTest, TheRootItemComesBeforeTheConfigurationIsRead) {
    CMainDlg& dialog = createWindow();

    EXPECT_FALSE(dialog.OnInitDialog());

    EXPECT_EQ(messages.shown, std::vector<std::string>{"Error Reading valdex4.ini"});
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 1);
    const QTreeWidgetItem* root = dialog.tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), "Door Units");
    EXPECT_EQ(CMainDlg::TreeItemImage(root), 0);
    EXPECT_FALSE(root->icon(0).isNull());
    // Nothing of the run starts.
    EXPECT_TRUE(serial->openCalls.empty());
    EXPECT_TRUE(timers->periods.empty());
}

TEST_F(WindowTest, AfterStartUpTheStatusLineIsEmptyAndTheProgressSpansTheLetters) {
    valdex::test::WriteTextFile("valdex4.ini", Config());
    ASSERT_TRUE(createWindow().OnInitDialog());

    EXPECT_EQ(control<QLabel>(1016)->text().toStdString(), "");
    const QProgressBar* progress = control<QProgressBar>(1017);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 15);
}

// The Settings button comes first in the tab order but is disabled, so the focus goes to the
// command box, where the operator types.
TEST_F(WindowTest, TheCommandBoxHasTheFocusWhenTheWindowOpens) {
    valdex::test::WriteTextFile("valdex4.ini", Config());
    CMainDlg& dialog = createWindow();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();

    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget(), valdex::FindControl(&dialog, 1002))
        << dialog.focusWidget()->objectName().toStdString();
}

struct StartRow {
    const char* name;
    const char* commandLine;
    bool manualMode;
    const char* arg2;
};

class StartModeTest : public WindowTest, public testing::WithParamInterface<StartRow> {};

TEST_P(StartModeTest, CommandLineDecidesMinimisedAndQuit) {
    const StartRow& row = GetParam();
    valdex::test::WriteTextFile("valdex4.ini", Config());
    CMainDlg& dialog = createWindow(row.commandLine);

    ASSERT_TRUE(dialog.OnInitDialog());

    EXPECT_EQ(dialog.manualMode(), row.manualMode);
    EXPECT_EQ(dialog.isMinimized(), !row.manualMode);
    EXPECT_EQ(dialog.arg2(), row.arg2);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartModeTest,
                         testing::Values(StartRow{"NoLine", "", true, ""},
                                         StartRow{"OneWord", "x", false, ""},
                                         StartRow{"OneWordThenSpace", "x ", true, ""},
                                         StartRow{"TwoWords", "x 2", false, "2"},
                                         StartRow{"ThreeWords", "x y z", false, "y"}),
                         [](const testing::TestParamInfo<StartRow>& info) {
                             return std::string(info.param.name);
                         });

struct AutoExitRow {
    const char* name;
    const char* autoExit;
    const char* minutes;
    std::optional<int> periodMs;
};

class AutoExitTest : public WindowTest, public testing::WithParamInterface<AutoExitRow> {};

TEST_P(AutoExitTest, StartsTheTimerOnlyWhenOn) {
    const AutoExitRow& row = GetParam();
    valdex::test::WriteTextFile("valdex4.ini", Config(row.autoExit, row.minutes));
    ASSERT_TRUE(createWindow().OnInitDialog());

    const auto timer = timers->periods.find(CMainDlg::kAutoExitTimer);
    if (!row.periodMs) {
        EXPECT_EQ(timer, timers->periods.end());
        return;
    }
    ASSERT_NE(timer, timers->periods.end());
    EXPECT_EQ(timer->second, *row.periodMs);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AutoExitTest,
    testing::Values(AutoExitRow{"Off", "0", "30", std::nullopt},
                    AutoExitRow{"HalfAnHour", "1", "30", 1800000},
                    // At once: the quit comes right after start-up.
                    AutoExitRow{"ZeroMinutes", "1", "0", 0},
                    // Longer than a timer can run: the longest period it can.
                    AutoExitRow{"PastTheLongestPeriod", "1", "40000", INT_MAX}),
    [](const testing::TestParamInfo<AutoExitRow>& info) { return std::string(info.param.name); });

// The seven tree images come from one strip, with white as the transparent colour.
TEST_F(WindowTest, TreeImagesAreSevenDistinctPicturesOnATransparentGround) {
    CMainDlg& dialog = createWindow();
    dialog.OnInitDialog();
    const QList<QIcon>& images = CMainDlgTestAccess::images(dialog);
    ASSERT_EQ(images.size(), 7);

    std::vector<QImage> pictures;
    for (const QIcon& icon : images) {
        const QImage picture =
            icon.pixmap(QSize(26, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(26, 20));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) != 0 ? 1 : 0;
        }
        EXPECT_GT(opaque, 20);
        pictures.push_back(picture);
    }
    for (std::size_t one = 0; one < pictures.size(); ++one) {
        for (std::size_t other = one + 1; other < pictures.size(); ++other)
            EXPECT_NE(pictures[one], pictures[other]) << one << " and " << other;
    }
}

TEST_F(WindowTest, TheIconHoldsBothSizesInSixteenColours) {
    const QIcon& icon = CMainDlgTestAccess::icon(createWindow());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    for (const char* file : {":/images/icon32.xpm", ":/images/icon16.xpm"}) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file;
        EXPECT_LE(image.colorCount(), 16) << file;
        EXPECT_GT(image.colorCount(), 0) << file; // an indexed image
    }
}

} // namespace
