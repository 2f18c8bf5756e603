#include "platform/serial_port.h"
#include "settings_sheet_driver.h"
#include "ui/dialog_units.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <string>
#include <vector>

namespace {

using valdex::CMainDlg;
using valdex::test::ConfigFileText;

// The controls that talk to the units, which need an open port.
const std::vector<int> kLineControls = {1011, 1010, 1013, 1012, 1014, 1015, 1002, 1008};
constexpr int kSettingsButton = 1001;
constexpr int kLoopbackButton = 32771;
constexpr int kStatusLabel = 1016;
constexpr const char* kPortReason = "no such device: /dev/ttyUSB7";

// Which controls the operator may use: the ones that talk to the units only with an open port,
// Settings, Collect Now and the loopback test only when no poll run is going.
class LineControlsTest : public valdex::test::MainDlgTest {
  protected:
    void SetUp() override {
        valdex::test::WriteTextFile("valdex4.ini", ConfigFileText({{"PORT", "/dev/ttyUSB7"}}));
    }

    void startWithPortFailure() {
        dialog = makeDialog();
        serial->openResult = valdex::kSerialOpenFailed;
        serial->openError = kPortReason;
        ASSERT_TRUE(dialog->OnInitDialog());
        dialog->show();
    }

    QWidget* control(int id) const { return valdex::FindControl(dialog.get(), id); }
    QAbstractButton* collectNow() const {
        return dialog->findChild<QAbstractButton*>(QStringLiteral("collectNowButton"));
    }

    // Enabled: the line's controls, Settings, Collect Now, Loopback Test.
    void expectEnabled(bool line, bool settings, bool collectNow, bool loopback,
                       const char* when) const {
        for (const int id : kLineControls)
            EXPECT_EQ(control(id)->isEnabled(), line) << when << ": control " << id;
        EXPECT_EQ(control(kSettingsButton)->isEnabled(), settings) << when;
        EXPECT_EQ(this->collectNow()->isEnabled(), collectNow) << when;
        EXPECT_EQ(control(kLoopbackButton)->isEnabled(), loopback) << when;
    }

    void finishPollRun() {
        for (int call = 0; call < 64 && dialog->collector().pollRun().running(); ++call)
            responseTimer->fire();
        ASSERT_FALSE(dialog->collector().pollRun().running());
    }

    std::unique_ptr<CMainDlg> dialog;
};

TEST_F(LineControlsTest, AfterAPortFailureOnlySettingsAndCollectNowCanBeUsed) {
    startWithPortFailure();

    expectEnabled(false, true, true, false, "port failed");
    // The status line says why.
    const std::string status = static_cast<QLabel*>(control(kStatusLabel))->text().toStdString();
    EXPECT_NE(status.find(kPortReason), std::string::npos) << status;
}

// The box keeps the design's text with the reason beside it; the tree keeps both after the box
// is closed.
TEST_F(LineControlsTest, ThePortFailureAndItsReasonStayInTheTree) {
    startWithPortFailure();

    EXPECT_EQ(messages.shown, std::vector<std::string>{"Failed to Open Port: /dev/ttyUSB7"});
    EXPECT_EQ(messages.reasons, std::vector<std::string>{kPortReason});
    QTreeWidget* tree = dialog->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const QTreeWidgetItem* failure = tree->topLevelItem(1);
    EXPECT_EQ(failure->text(0).toStdString(), "Failed to Open Port: /dev/ttyUSB7");
    EXPECT_EQ(CMainDlg::TreeItemImage(failure), 5);
    ASSERT_EQ(failure->childCount(), 1);
    EXPECT_EQ(failure->child(0)->text(0).toStdString(), kPortReason);
    EXPECT_TRUE(failure->isExpanded());
}

// A box without a reason (a loopback echo) shows only as a box, as the design has it.
TEST_F(LineControlsTest, ABoxWithoutAReasonAddsNothingToTheTree) {
    startWithPortFailure();
    const int items = dialog->tree()->topLevelItemCount();

    dialog->messageBox("Sent:   a\r\nEcho:   a", valdex::MessageKind::Information, {});

    EXPECT_EQ(dialog->tree()->topLevelItemCount(), items);
    EXPECT_EQ(messages.reasons.back(), "");
}

// Collect Now opens the port again once it can be opened: the run starts afresh in the tree,
// the line's controls work, and what waits for the run waits until it ends.
TEST_F(LineControlsTest, CollectNowAfterAFixedPortStartsARunAndEnablesTheLine) {
    startWithPortFailure();
    serial->openResult = valdex::kSerialOk;
    serial->openError.clear();

    QTest::mouseClick(collectNow(), Qt::LeftButton);

    EXPECT_EQ(serial->written, "a");
    EXPECT_EQ(dialog->statusText(), "Scanning: a");
    ASSERT_EQ(dialog->tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->tree()->topLevelItem(0)->text(0).toStdString(), "Door Units");
    expectEnabled(true, false, false, false, "during the run");

    ASSERT_NO_FATAL_FAILURE(finishPollRun());
    expectEnabled(true, true, true, true, "after the run");
}

// A loopback test holds the line too: no new run may start during it. Settings and the loopback
// test itself stay, as the design has them once a run has ended.
TEST_F(LineControlsTest, ALoopbackTestHoldsCollectNowBack) {
    dialog = makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_NO_FATAL_FAILURE(finishPollRun());

    QTest::mouseClick(static_cast<QAbstractButton*>(control(kLoopbackButton)), Qt::LeftButton);
    expectEnabled(true, true, false, true, "during the loopback test");

    ASSERT_NO_FATAL_FAILURE(finishPollRun());
    expectEnabled(true, true, true, true, "after the loopback test");
}

// A port that opens as chosen in the settings makes the line's controls work again, and the
// window's title and its port line show it.
TEST_F(LineControlsTest, ASettingThatOpensThePortEnablesTheLine) {
    startWithPortFailure();
    serial->openResult = valdex::kSerialOk;

    valdex::test::RunSettings(*dialog, [](valdex::SettingsSheet& sheet) {
        valdex::test::ClickTab(sheet, valdex::test::kCommunicationTab);
        valdex::test::TypeInto(
            valdex::test::ComControl<QComboBox>(sheet, valdex::test::kPortList)->lineEdit(),
            "/dev/ttyUSB8");
        valdex::test::ClickOk(sheet);
    });

    ASSERT_TRUE(serial->opened);
    expectEnabled(true, true, true, true, "after the setting");
    EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral(" — /dev/ttyUSB8")))
        << dialog->windowTitle().toStdString();
}

} // namespace
