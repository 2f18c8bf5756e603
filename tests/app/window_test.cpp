#include "collector/collector.h"
#include "polling/poll_run.h"
#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"
#include "ui/about_dlg.h"
#include "ui/dialog_units.h"
#include "ui/elided_label.h"
#include "ui/settings_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using valdex::CAboutDlg;
using valdex::CMainDlg;
using valdex::MessageKind;
using valdex::Severity;

constexpr int kSettingsButton = 1001;
constexpr int kCommandBox = 1002;
constexpr int kTracePane = 1007;
constexpr int kSendButton = 1008;
constexpr int kStatusLabel = 1016;
constexpr int kProgressBar = 1017;
constexpr int kLoopbackButton = 32771;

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

    // A window started on Config(); its poll run is calling unit a.
    CMainDlg& startWindow() {
        valdex::test::WriteTextFile("valdex4.ini", Config());
        CMainDlg& dialog = createWindow();
        EXPECT_TRUE(dialog.OnInitDialog());
        return dialog;
    }

    template <typename Control>
    Control* control(int id) const {
        return qobject_cast<Control*>(valdex::FindControl(m_dialog.get(), id));
    }

    QTreeWidgetItem* root() const { return m_dialog->tree()->topLevelItem(0); }

    std::unique_ptr<CMainDlg> m_dialog;
};

// ---- Controls and start-up ----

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
    EXPECT_EQ(button->isDefault(), row.id == kSendButton);
}

INSTANTIATE_TEST_SUITE_P(
    Template, ButtonTest,
    testing::Values(ButtonRow{1001, "&Settings", false}, ButtonRow{1008, "SendC&ommand", true},
                    ButtonRow{1010, "&A Command", true}, ButtonRow{1012, "&C Command", true},
                    ButtonRow{1013, "&D Command", true}, ButtonRow{1014, "&H Command", true},
                    ButtonRow{1015, "&T Command", true}, ButtonRow{32771, "&Loopback Test", false},
                    ButtonRow{1011, "Set To \nCurrent T&ime", true}),
    [](const testing::TestParamInfo<ButtonRow>& info) { return std::to_string(info.param.id); });

TEST_F(WindowTest, OtherControlsAreOfTheirKind) {
    createWindow();
    EXPECT_NE(control<QLineEdit>(kCommandBox), nullptr);
    const QPlainTextEdit* trace = control<QPlainTextEdit>(kTracePane);
    ASSERT_NE(trace, nullptr);
    EXPECT_FALSE(trace->isReadOnly());
    EXPECT_NE(control<QTreeWidget>(1009), nullptr);
    EXPECT_NE(control<QLabel>(kStatusLabel), nullptr);
    EXPECT_NE(control<QProgressBar>(kProgressBar), nullptr);
}

// Everything depends on the data folder and the port, so the title and the window show both;
// a port chosen in the settings follows.
TEST_F(WindowTest, TheTitleAndTheWindowShowTheDataFolderAndThePort) {
    CMainDlg& dialog = startWindow();
    const QString folder = QDir::currentPath();

    EXPECT_EQ(dialog.windowTitle(), folder + QStringLiteral(" — /dev/ttyS0"));
    const auto* folderLabel = dialog.findChild<valdex::ElidedLabel*>(QStringLiteral("folderLabel"));
    const auto* portLabel = dialog.findChild<valdex::ElidedLabel*>(QStringLiteral("portLabel"));
    ASSERT_NE(folderLabel, nullptr);
    ASSERT_NE(portLabel, nullptr);
    EXPECT_EQ(folderLabel->text(), QStringLiteral("Folder: ") + folder);
    EXPECT_EQ(portLabel->text(), QStringLiteral("Port: /dev/ttyS0"));
}

// A long /dev/serial/by-id path never widens the window; the label keeps the path's start and
// its end, and the whole of it is the tooltip.
TEST_F(WindowTest, ALongPortNameIsShortenedInItsMiddle) {
    const std::string port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZP85BI-if00-port0";
    valdex::test::WriteTextFile("valdex4.ini",
                                valdex::test::ConfigFileText({{"PORT", port}, {"AUTO_EXIT", "0"}}));
    CMainDlg& dialog = createWindow();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    QApplication::processEvents();
    const auto* portLabel = dialog.findChild<valdex::ElidedLabel*>(QStringLiteral("portLabel"));

    EXPECT_LT(dialog.minimumSizeHint().width(),
              portLabel->fontMetrics().horizontalAdvance(portLabel->text()));
    EXPECT_EQ(portLabel->toolTip().toStdString(), "Port: " + port);
    const QString shown =
        portLabel->fontMetrics().elidedText(portLabel->text(), Qt::ElideMiddle, portLabel->width());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Port: /dev/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-port0"))) << shown.toStdString();
}

// The window opens at the template's size where the screen has room for it. What the operator
// adds by resizing goes to the tree and the trace pane; the buttons keep their size.
TEST_F(WindowTest, ResizingGivesTheRoomToTheTreeAndTheTracePane) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(dialog.size(), valdex::DialogUnitsSize(&dialog));
    const QWidget* tree = dialog.tree();
    const QWidget* trace = control<QPlainTextEdit>(kTracePane);
    const QWidget* send = control<QPushButton>(kSendButton);
    const QSize treeBefore = tree->size();
    const QSize traceBefore = trace->size();
    const QRect sendBefore = send->geometry();

    dialog.resize(dialog.size() + QSize(120, 160));
    QApplication::processEvents();

    EXPECT_EQ(tree->width(), treeBefore.width() + 120);
    EXPECT_EQ(trace->width(), traceBefore.width() + 120);
    EXPECT_GT(tree->height(), treeBefore.height());
    EXPECT_GT(trace->height(), traceBefore.height());
    EXPECT_EQ(tree->height() + trace->height(), treeBefore.height() + traceBefore.height() + 160);
    EXPECT_EQ(send->size(), sendBefore.size());
    EXPECT_EQ(send->geometry().bottomRight(), sendBefore.bottomRight() + QPoint(120, 160));
}

// The tree joins its items with dotted lines, as a desktop tree does; Fusion alone draws none.
TEST_F(WindowTest, TheTreeDrawsALineDownToItsItems) {
    CMainDlg& dialog = startWindow();
    dialog.unitFound('a');
    dialog.unitFound('b');
    dialog.show();
    QApplication::processEvents();
    QTreeWidget* tree = dialog.tree();
    const QImage picture = tree->viewport()->grab().toImage();
    const QRect first = tree->visualItemRect(root()->child(0));
    const QRect second = tree->visualItemRect(root()->child(1));
    const QRgb ground = tree->palette().color(QPalette::Base).rgb();

    // The line down from a to b runs in the branch column left of their pictures.
    int longestRun = 0;
    for (int x = first.left() - tree->indentation(); x < first.left(); ++x) {
        int marked = 0;
        for (int y = first.center().y(); y <= second.center().y(); ++y)
            marked += picture.pixel(x, y) != ground ? 1 : 0;
        longestRun = std::max(longestRun, marked);
    }
    EXPECT_GE(longestRun, (second.center().y() - first.center().y()) / 3);
}

TEST_F(WindowTest, TheRootItemComesBeforeTheConfigurationIsRead) {
    CMainDlg& dialog = createWindow();

    EXPECT_FALSE(dialog.OnInitDialog());

    EXPECT_EQ(messages.shown, std::vector<std::string>{"Error Reading valdex4.ini"});
    EXPECT_EQ(messages.kinds, std::vector<MessageKind>{MessageKind::Error});
    ASSERT_GE(dialog.tree()->topLevelItemCount(), 1);
    const QTreeWidgetItem* root = dialog.tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), "Door Units");
    EXPECT_EQ(CMainDlg::TreeItemImage(root), 0);
    EXPECT_FALSE(root->icon(0).isNull());
    // Nothing of the run starts.
    EXPECT_TRUE(serial->openCalls.empty());
    EXPECT_FALSE(anyCollectionTimerRuns());
}

// The label shows what the run reports, not the template's text: the scan, or after a port
// failure the port and why (no longer blank, so the disabled controls have their reason).
TEST_F(WindowTest, AfterStartUpTheStatusLineShowsOnlyWhatTheRunReported) {
    const struct {
        const char* name;
        int openResult;
        const char* status;
    } rows[] = {{"portOpens", valdex::kSerialOk, "Scanning: a"},
                {"portFails", valdex::kSerialOpenFailed, "/dev/ttyS0"}};
    valdex::test::WriteTextFile("valdex4.ini", Config());
    for (const auto& row : rows) {
        CMainDlg& dialog = createWindow();
        serial->openResult = row.openResult;
        ASSERT_TRUE(dialog.OnInitDialog()) << row.name;

        const std::string status = control<QLabel>(kStatusLabel)->text().toStdString();
        EXPECT_NE(status.find(row.status), std::string::npos) << row.name << ": " << status;
        const QProgressBar* progress = control<QProgressBar>(kProgressBar);
        EXPECT_EQ(progress->minimum(), 0);
        EXPECT_EQ(progress->maximum(), 15);
        EXPECT_EQ(progress->value(), 0) << row.name;
    }
}

// The focus goes to the command box, where the operator types, not to the first control in the
// tab order.
TEST_F(WindowTest, TheCommandBoxHasTheFocusWhenTheWindowOpens) {
    valdex::test::WriteTextFile("valdex4.ini", Config());
    CMainDlg& dialog = createWindow();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();

    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget(), valdex::FindControl(&dialog, kCommandBox))
        << dialog.focusWidget()->objectName().toStdString();
}

struct StartRow {
    const char* name;
    const char* commandLine;
    bool manualMode;
    bool rawDump;
    bool quitAfterRun;
};

class StartModeTest : public WindowTest, public testing::WithParamInterface<StartRow> {};

TEST_P(StartModeTest, CommandLineDecidesMinimisedAndQuit) {
    const StartRow& row = GetParam();
    valdex::test::WriteTextFile("valdex4.ini", Config());
    CMainDlg& dialog = createWindow(row.commandLine);

    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    QApplication::processEvents();

    EXPECT_EQ(dialog.manualMode(), row.manualMode);
    EXPECT_EQ(dialog.isMinimized(), !row.manualMode);
    EXPECT_EQ(dialog.collector().options().rawDump, row.rawDump);
    EXPECT_EQ(dialog.collector().options().quitAfterRun, row.quitAfterRun);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartModeTest,
                         testing::Values(StartRow{"NoLine", "", true, false, false},
                                         StartRow{"OneWord", "x", false, false, false},
                                         StartRow{"OneWordThenSpace", "x ", true, false, false},
                                         StartRow{"TwoWords", "x 2", false, true, true},
                                         StartRow{"ThreeWords", "x y z", false, false, true}),
                         [](const testing::TestParamInfo<StartRow>& info) {
                             return std::string(info.param.name);
                         });

// Every image the tree uses comes from one strip, with white as the transparent colour.
TEST_F(WindowTest, TreeItemsShowDistinctPicturesOnATransparentGround) {
    CMainDlg& dialog = startWindow();
    dialog.unitFound('a');
    dialog.unitMessage('a', "info", Severity::Information, false);
    dialog.unitMessage('a', "warning", Severity::Warning, false);
    dialog.unitMessage('a', "error", Severity::Error, false);
    QTreeWidgetItem* unit = root()->child(0);
    const std::vector<QTreeWidgetItem*> items = {root(), unit, unit->child(0), unit->child(1),
                                                 unit->child(2)};

    std::vector<QImage> pictures;
    for (const QTreeWidgetItem* item : items) {
        const QImage picture =
            item->icon(0).pixmap(QSize(26, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(26, 20)) << CMainDlg::TreeItemImage(item);
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << CMainDlg::TreeItemImage(item);
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) != 0 ? 1 : 0;
        }
        EXPECT_GT(opaque, 20) << CMainDlg::TreeItemImage(item);
        pictures.push_back(picture);
    }
    for (std::size_t one = 0; one < pictures.size(); ++one) {
        for (std::size_t other = one + 1; other < pictures.size(); ++other)
            EXPECT_NE(pictures[one], pictures[other]) << one << " and " << other;
    }
}

TEST_F(WindowTest, TheIconHoldsBothSizesInSixteenColours) {
    const QIcon icon = startWindow().windowIcon();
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

// ---- What the collection reports, shown ----

TEST_F(WindowTest, FoundUnitsGoUnderTheRootWhichOpens) {
    CMainDlg& dialog = startWindow();
    ASSERT_EQ(root()->childCount(), 0);

    dialog.unitFound('a');
    dialog.unitFound('c');

    EXPECT_TRUE(root()->isExpanded());
    ASSERT_EQ(root()->childCount(), 2);
    for (int index = 0; index < 2; ++index) {
        const QTreeWidgetItem* unit = root()->child(index);
        EXPECT_EQ(unit->text(0).toStdString(), index == 0 ? "a" : "c");
        EXPECT_EQ(CMainDlg::TreeItemImage(unit), 1);
        EXPECT_EQ(unit->childCount(), 0);
        EXPECT_FALSE(unit->isExpanded());
    }
    EXPECT_EQ(dialog.tree()->topLevelItemCount(), 1);
}

struct UnitMessageRow {
    const char* name;
    Severity severity;
    bool expand;
    int image;
};

class UnitMessageTest : public WindowTest, public testing::WithParamInterface<UnitMessageRow> {};

// Units a and b were found; a message for a goes under a even though b came later.
TEST_P(UnitMessageTest, GoesUnderItsUnitWithItsSeverityImage) {
    const UnitMessageRow& row = GetParam();
    CMainDlg& dialog = startWindow();
    dialog.unitFound('a');
    dialog.unitFound('b');

    dialog.unitMessage('a', "Time Synchronized(error=0 min)", row.severity, row.expand);

    QTreeWidgetItem* unitA = root()->child(0);
    QTreeWidgetItem* unitB = root()->child(1);
    ASSERT_EQ(unitA->childCount(), 1);
    EXPECT_EQ(unitB->childCount(), 0);
    const QTreeWidgetItem* message = unitA->child(0);
    EXPECT_EQ(message->text(0).toStdString(), "Time Synchronized(error=0 min)");
    EXPECT_EQ(CMainDlg::TreeItemImage(message), row.image);
    EXPECT_EQ(unitA->isExpanded(), row.expand);
    EXPECT_FALSE(unitB->isExpanded());
}

INSTANTIATE_TEST_SUITE_P(
    Severities, UnitMessageTest,
    testing::Values(UnitMessageRow{"Information", Severity::Information, false, 3},
                    UnitMessageRow{"InformationExpanded", Severity::Information, true, 3},
                    UnitMessageRow{"Warning", Severity::Warning, true, 4},
                    UnitMessageRow{"Error", Severity::Error, true, 5},
                    UnitMessageRow{"ErrorNotExpanded", Severity::Error, false, 5}),
    [](const testing::TestParamInfo<UnitMessageRow>& info) {
        return std::string(info.param.name);
    });

TEST_F(WindowTest, MessageForAUnitThatWasNotFoundShowsNowhere) {
    CMainDlg& dialog = startWindow();
    dialog.unitFound('a');

    dialog.unitMessage('b', "NO ANSWER", Severity::Error, true);

    EXPECT_EQ(dialog.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(root()->childCount(), 1);
    EXPECT_EQ(root()->child(0)->childCount(), 0);
}

TEST_F(WindowTest, RunMessagesFollowTheRootWithTheirSeverityImage) {
    const struct {
        const char* text;
        Severity severity;
        int image;
    } rows[] = {{"Units ID Changed", Severity::Information, 3},
                {"New Units Found", Severity::Warning, 4},
                {"Some Units Couldn't Be Found", Severity::Error, 5}};
    CMainDlg& dialog = startWindow();
    dialog.unitFound('a');
    for (const auto& row : rows)
        dialog.runMessage(row.text, row.severity);

    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 4);
    for (int index = 0; index < 3; ++index) {
        const QTreeWidgetItem* item = dialog.tree()->topLevelItem(index + 1);
        EXPECT_EQ(item->text(0).toStdString(), rows[index].text);
        EXPECT_EQ(CMainDlg::TreeItemImage(item), rows[index].image) << rows[index].text;
    }
    EXPECT_EQ(root()->childCount(), 1);
}

// The fake line answers the call of unit a: the collection's own events reach the window.
TEST_F(WindowTest, AnEchoOnTheLineShowsItsUnitAndTheReceivedText) {
    CMainDlg& dialog = startWindow();

    serial->deliver("\r\na>");
    answerQuietTimer->fire();

    ASSERT_EQ(root()->childCount(), 1);
    EXPECT_EQ(root()->child(0)->text(0).toStdString(), "a");
    EXPECT_EQ(dialog.traceText(), "\r\na>");
    EXPECT_EQ(control<QPlainTextEdit>(kTracePane)->toPlainText().toStdString(), "\na>");
}

TEST_F(WindowTest, StatusAndProgressShowTheLatestReport) {
    CMainDlg& dialog = startWindow();

    dialog.statusChanged("Scanning: f");
    dialog.progressChanged(5);
    EXPECT_EQ(control<QLabel>(kStatusLabel)->text().toStdString(), "Scanning: f");
    EXPECT_EQ(dialog.statusText(), "Scanning: f");
    EXPECT_EQ(control<QProgressBar>(kProgressBar)->value(), 5);

    // The program's text is single-byte.
    dialog.statusChanged("Caf\xe9");
    EXPECT_EQ(control<QLabel>(kStatusLabel)->text(), QString::fromUtf8("Caf\xc3\xa9"));
}

TEST_F(WindowTest, MessageBoxesGoToTheMessageService) {
    CMainDlg& dialog = startWindow();
    messages.shown.clear();

    messages.kinds.clear();

    dialog.messageBox("Sent:   a\r\nEcho:   a", MessageKind::Information, {});

    EXPECT_EQ(messages.shown, std::vector<std::string>{"Sent:   a\r\nEcho:   a"});
    EXPECT_EQ(messages.kinds, std::vector<MessageKind>{MessageKind::Information});
}

// While the run goes on, Settings and Loopback Test wait. (Without an open port the loopback
// test stays disabled: tests/ui/line_controls_test.cpp.)
TEST_F(WindowTest, TheEndOfTheRunEnablesSettingsAndTheLoopbackTest) {
    CMainDlg& dialog = startWindow();
    EXPECT_FALSE(control<QPushButton>(kSettingsButton)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(kLoopbackButton)->isEnabled());

    dialog.runEnded(true);

    EXPECT_TRUE(control<QPushButton>(kSettingsButton)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(kLoopbackButton)->isEnabled());
}

TEST_F(WindowTest, TheSettingsButtonOpensTheSettingsSheet) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    dialog.runEnded(true);
    bool opened = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        auto* sheet = qobject_cast<valdex::SettingsSheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        opened = true;
        sheet->reject();
    });

    QTest::mouseClick(control<QPushButton>(kSettingsButton), Qt::LeftButton);

    EXPECT_TRUE(opened);
}

// The quit is posted, so it ends the event loop that runs, once the current event is handled.
TEST_F(WindowTest, TheAutoExitQuitEndsTheEventLoop) {
    valdex::test::WriteTextFile("valdex4.ini", Config("1", "30"));
    CMainDlg& dialog = createWindow();
    ASSERT_TRUE(dialog.OnInitDialog());
    bool returnedFromTheTimer = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        autoExitTimer->fire();
        returnedFromTheTimer = true;
    });
    // Ends the loop with another code should the quit never come.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(5000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(returnedFromTheTimer);
}

// ---- About ----

// Notes the title of the modal box that opens next, and closes it. A box that never opens
// leaves nothing pending behind the watch.
class ModalWatch {
  public:
    ModalWatch() {
        QTimer::singleShot(0, &m_context, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            title = modal->windowTitle().toStdString();
            isAbout = qobject_cast<CAboutDlg*>(modal) != nullptr;
            static_cast<QDialog*>(modal)->reject();
        });
    }

    std::string title;
    bool isAbout = false;

  private:
    QObject m_context;
};

TEST_F(WindowTest, F1OpensTheAboutBoxFromTheCommandBox) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    ModalWatch watch;

    QTest::keyClick(control<QLineEdit>(kCommandBox), Qt::Key_F1);

    EXPECT_TRUE(watch.isAbout);
    EXPECT_EQ(watch.title, "About Valdex");
}

TEST_F(WindowTest, TheWindowsContextMenuOffersCollectNowReportsAndTheAboutBox) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    QStringList entries;
    std::string aboutTitle;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* about = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text() + (action->isEnabled() ? "" : " (greyed)");
            about = action;
        }
        menu->close();
        ModalWatch watch;
        about->trigger();
        aboutTitle = watch.title;
    });

    // A click on the status label, which has no menu of its own, reaches the window.
    QLabel* label = control<QLabel>(kStatusLabel);
    const QPoint position = label->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, label->mapToGlobal(position));
    QApplication::sendEvent(label, &event);

    // Collect Now waits for the run, as its button does.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Collect &Now (greyed)"),
                                    QString::fromUtf8("&Reports\u2026"),
                                    QString::fromUtf8("&About Valdex\u2026")}));
    EXPECT_EQ(aboutTitle, "About Valdex");
}

// The About box: what the program is, the version it was built as, and where its licence is.
TEST_F(WindowTest, TheAboutBoxShowsTheProgramsVersion) {
    CAboutDlg about;
    const auto* version = about.findChild<QLabel*>(QStringLiteral("versionLabel"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), "Valdex Version " VALDEX4_VERSION);
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(WindowTest, TheWindowsContextMenuOpensTheReports) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    QString entry;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().size() < 2)
            return;
        entry = menu->actions().at(1)->text();
        menu->close();
        menu->actions().at(1)->trigger();
    });

    QLabel* label = control<QLabel>(kStatusLabel);
    const QPoint position = label->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, label->mapToGlobal(position));
    QApplication::sendEvent(label, &event);

    EXPECT_EQ(entry, QString::fromUtf8("&Reports\u2026"));
    bool shown = false;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        shown = shown || (widget->objectName() == QStringLiteral("reportWindow") &&
                          widget->isVisible() && widget->windowTitle() == "Reports");
    EXPECT_TRUE(shown);
}

// The reports window closes as a dialog does, by Escape, and by its Close button's Alt key.
TEST_F(WindowTest, TheReportsWindowClosesByEscapeAndByItsAltKey) {
    CMainDlg& dialog = startWindow();
    dialog.show();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } rows[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_L, Qt::AltModifier}};
    for (const auto& row : rows) {
        dialog.OnReports();
        QWidget* reports = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("reportWindow") && widget->isVisible())
                reports = widget;
        }
        ASSERT_NE(reports, nullptr);
        QApplication::setActiveWindow(reports);

        QTest::keyClick(reports, row.key, row.modifiers);
        QTest::qWait(300); // a button's Alt key presses it as a click does, with its animation

        EXPECT_FALSE(reports->isVisible()) << row.key;
    }
}

// ---- The trace pane ----

// Lengths of the pane's rows.
std::vector<int> RowLengths(const QString& text) {
    std::vector<int> lengths;
    for (const QString& row : text.split(QLatin1Char('\n')))
        lengths.push_back(static_cast<int>(row.size()));
    return lengths;
}

class TracePaneTest : public WindowTest {
  protected:
    void SetUp() override { openPane(); }

    // A fresh window, shown, its pane empty.
    void openPane() {
        startWindow().show();
        ASSERT_TRUE(pane()->toPlainText().isEmpty());
    }

    QPlainTextEdit* pane() const { return control<QPlainTextEdit>(kTracePane); }
    std::string paneText() const { return pane()->toPlainText().toStdString(); }

    // The refresh timer runs out, as the real one would: only while it runs.
    void pauseEnds() {
        if (traceRefreshTimer->isActive())
            traceRefreshTimer->fire();
    }

    // The operator types at the end of the pane.
    void typeIntoPane(const QString& text) {
        pane()->setFocus();
        pane()->moveCursor(QTextCursor::End);
        QTest::keyClicks(pane(), text);
    }

    void clickSend() { QTest::mouseClick(control<QPushButton>(kSendButton), Qt::LeftButton); }
};

TEST_F(TracePaneTest, ReceivedTextShowsAtOnceWithoutItsCarriageReturns) {
    m_dialog->traceAppended("T\r\n12:00\r\n");

    EXPECT_EQ(paneText(), "T\n12:00\n");
    EXPECT_EQ(m_dialog->traceText(), "T\r\n12:00\r\n");
    EXPECT_TRUE(traceRefreshTimer->isActive());
}

// Tab leaves the pane for the next control in the tab order, the top of the right-hand column,
// and types nothing into it.
TEST_F(TracePaneTest, TabMovesOnToTheSettingsButton) {
    m_dialog->runEnded(true);
    m_dialog->traceAppended("x\r\n");
    pane()->setFocus();

    QTest::keyClick(pane(), Qt::Key_Tab);

    EXPECT_EQ(m_dialog->focusWidget(), control<QPushButton>(kSettingsButton));
    EXPECT_EQ(paneText(), "x\n");
}

// Received tables line up in columns.
TEST_F(TracePaneTest, TextIsShownInAFixedWidthFont) {
    EXPECT_TRUE(QFontInfo(pane()->font()).fixedPitch());
    const QFontMetrics metrics(pane()->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")),
              metrics.horizontalAdvance(QStringLiteral("MMMM")));
}

// A fast line costs one refresh per pause, however many pieces arrive meanwhile.
TEST_F(TracePaneTest, TextArrivingDuringThePauseFollowsWhenItEnds) {
    m_dialog->traceAppended("a");
    m_dialog->traceAppended("b");
    m_dialog->statusChanged("Scanning: b");
    m_dialog->traceAppended("c");
    EXPECT_EQ(paneText(), "a");
    EXPECT_EQ(m_dialog->traceText(), "abc");

    pauseEnds();
    EXPECT_EQ(paneText(), "abc");
    EXPECT_TRUE(traceRefreshTimer->isActive());

    // A pause with nothing new ends the pausing: the next piece shows at once.
    pauseEnds();
    EXPECT_FALSE(traceRefreshTimer->isActive());
    m_dialog->traceAppended("d");
    EXPECT_EQ(paneText(), "abcd");
}

TEST_F(TracePaneTest, LongLinesAreShownInRowsOf256Characters) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<int> rows;
    } rows[] = {
        {"onePiece", {std::string(600, 'x')}, {256, 256, 88}},
        {"rowGoesOnAcrossPieces", {std::string(200, 'x'), std::string(100, 'y')}, {256, 44}},
        {"lineEndStartsAFreshRow",
         {std::string(300, 'x') + "\r\n", std::string(10, 'y')},
         {256, 44, 10}},
        {"exactlyOneRow", {std::string(256, 'x'), "\r\n"}, {256, 0}},
    };
    for (const auto& row : rows) {
        openPane();
        for (const std::string& piece : row.pieces) {
            m_dialog->traceAppended(piece);
            pauseEnds();
        }
        EXPECT_EQ(RowLengths(pane()->toPlainText()), row.rows) << row.name;
    }
}

// A refresh never lays out more than the pane's recent tail.
TEST_F(TracePaneTest, FarBehindThePaneShowsOnlyTheRecentTail) {
    m_dialog->traceAppended("first\r\n");
    std::string flood;
    for (int line = 0; line < 8000; ++line)
        flood += "line " + std::to_string(line) + " 100\t13:00\t042\r\n";
    ASSERT_GT(flood.size(), 64U * 1024);
    m_dialog->traceAppended(flood);
    pauseEnds();

    const std::string shown = paneText();
    EXPECT_EQ(shown.find("first"), std::string::npos);
    EXPECT_LE(shown.size(), 64U * 1024);
    EXPECT_GT(shown.size(), 60U * 1024);
    EXPECT_TRUE(shown.ends_with("line 7999 100\t13:00\t042\n"));
}

// However long the line runs, the trace keeps a recent tail and the pane stays in step with it.
TEST_F(TracePaneTest, AnEndlessLineKeepsTheTraceBoundedAndThePaneInStep) {
    for (int piece = 0; piece < 50; ++piece) {
        std::string text;
        for (int line = 0; line < 1000; ++line)
            text += "piece " + std::to_string(piece) + " line " + std::to_string(line) + "\r\n";
        m_dialog->traceAppended(text);
        pauseEnds();
    }

    const std::string& trace = m_dialog->traceText();
    EXPECT_LE(trace.size(), 512U * 1024);
    EXPECT_TRUE(trace.ends_with("piece 49 line 999\r\n"));
    EXPECT_LE(pane()->blockCount(), 4000);
    // The pane's last rows are the trace's last lines, each once.
    std::string expected;
    for (int line = 0; line < 1000; ++line)
        expected += "piece 49 line " + std::to_string(line) + "\n";
    const std::string shown = paneText();
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
    EXPECT_TRUE(shown.substr(0, shown.size() - expected.size()).ends_with("piece 48 line 999\n"));
}

TEST_F(TracePaneTest, TheNewestTextIsScrolledIntoView) {
    QScrollBar* bar = pane()->verticalScrollBar();
    std::string lines;
    for (int line = 0; line < 200; ++line)
        lines += "line " + std::to_string(line) + "\r\n";

    m_dialog->traceAppended(lines);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // The operator scrolls back; text shown when the pause ends brings the end back into view.
    bar->setValue(0);
    m_dialog->traceAppended(lines);
    pauseEnds();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// What the operator typed becomes the trace when the command box is sent, and the rows go on
// from the typed text.
TEST_F(TracePaneTest, TypedTextBecomesTheTraceWhenACommandIsSent) {
    m_dialog->traceAppended("x\r\n");
    typeIntoPane("note");
    ASSERT_EQ(paneText(), "x\nnote");

    clickSend();
    EXPECT_EQ(m_dialog->traceText(), "x\r\nnote");

    m_dialog->traceAppended(std::string(300, 'y'));
    pauseEnds();
    EXPECT_EQ(m_dialog->traceText(), "x\r\nnote" + std::string(300, 'y'));
    EXPECT_EQ(RowLengths(pane()->toPlainText()), (std::vector<int>{1, 256, 48}));
}

// A row the operator typed past the row length is left as typed; what arrives after it still
// goes in rows of at most 256 characters.
TEST_F(TracePaneTest, ArrivingTextAfterATypedLongRowStillBreaksIntoRows) {
    m_dialog->traceAppended("x\r\n");
    typeIntoPane(QString(300, QLatin1Char('n')));
    clickSend();

    m_dialog->traceAppended(std::string(600, 'y'));
    pauseEnds();

    EXPECT_EQ(RowLengths(pane()->toPlainText()), (std::vector<int>{1, 300, 256, 256, 88}));
}

// Typing that has not been taken over yet gives way to the trace as soon as text arrives, even
// during a pause.
TEST_F(TracePaneTest, TypedTextNotYetSentGivesWayToArrivingText) {
    m_dialog->traceAppended("x\r\n");
    ASSERT_TRUE(traceRefreshTimer->isActive());
    typeIntoPane("note");

    m_dialog->traceAppended("y\r\n");

    EXPECT_EQ(paneText(), "x\ny\n");
    EXPECT_EQ(m_dialog->traceText(), "x\r\ny\r\n");
}

// The pane drops CRs and breaks long rows; none of that flows back into the trace.
TEST_F(TracePaneTest, TextTheWindowShowsIsNotTakenForTyping) {
    const std::string received = "a\rb\r\n" + std::string(300, 'z');
    m_dialog->traceAppended(received);
    pauseEnds();

    clickSend();

    EXPECT_EQ(m_dialog->traceText(), received);
}

} // namespace
