#include "platform/local_time.h"
#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>

class CMainDlgTestAccess {
  public:
    static const std::string& unitsFound(const CMainDlg& dialog) { return dialog.m_unitsFound; }
    static bool unitDone(const CMainDlg& dialog, char unit) {
        return dialog.m_unitDone[static_cast<std::size_t>(unit - 'a')];
    }
    static valdex::CalTime newDumpTime(const CMainDlg& dialog, char unit) {
        return dialog.m_newDumpTime[static_cast<std::size_t>(unit - 'a')];
    }
};

namespace {

// The main window driven through a serial line and timers held in memory.
class PollRunTest : public valdex::test::MainDlgTest {
  protected:
    void start(const std::string& unitsKnown, const std::string& commandLine = "") {
        valdex::test::WriteTextFile(
            "valdex4.ini",
            valdex::test::ConfigFileText({{"UNITS_FOUND", unitsKnown}, {"BOX_VER", "1"}}));
        ASSERT_TRUE(valdex::MakeLocalTime(2005, 1, 1, 0, 3, 0, clock.time));
        dialog = makeDialog(commandLine);
        ASSERT_TRUE(dialog->OnInitDialog());
    }

    // Unit `letter` answers its call, reports `unitTime`, takes the new time and its prompt.
    void answerCallAndClock(char letter, const std::string& unitTime) {
        serial->deliver(std::string("\r\n") + letter + ">");
        serial->deliver("T" + unitTime + "\r\n?");
        for (int echoed = 1; echoed < 14; ++echoed)
            serial->deliver("x");
        serial->deliver(">");
    }

    QTreeWidgetItem* unitItem(int index) const {
        return dialog->tree()->topLevelItem(0)->child(index);
    }

    std::unique_ptr<CMainDlg> dialog;
};

TEST_F(PollRunTest, FoundUnitGetsItsClockSetAndIsAskedForItsDump) {
    start("a");
    answerCallAndClock('a', "2004:365:23:58");

    EXPECT_EQ(serial->written, "aT2005:000:00:03D");
    EXPECT_EQ(dialog->state(), PollState::Dump);
    ASSERT_EQ(unitItem(0)->text(0), "a");
    ASSERT_EQ(unitItem(0)->childCount(), 1);
    EXPECT_EQ(unitItem(0)->child(0)->text(0), "Time Synchronized(error=-5 min)");
    EXPECT_EQ(CMainDlg::TreeItemImage(unitItem(0)->child(0)), 3);
    EXPECT_FALSE(unitItem(0)->isExpanded());
    EXPECT_EQ(CMainDlgTestAccess::newDumpTime(*dialog, 'a'), clock.time);
    EXPECT_EQ(timers->periods[CMainDlg::kResponseTimer], 200);
}

TEST_F(PollRunTest, ClockOutsideToleranceIsAWarningShownExpanded) {
    start("a");
    clock.time += 60;
    answerCallAndClock('a', "2004:365:23:58");

    EXPECT_EQ(unitItem(0)->child(0)->text(0), "Time Synchronized(error=-6 min)");
    EXPECT_EQ(CMainDlg::TreeItemImage(unitItem(0)->child(0)), 4);
    EXPECT_TRUE(unitItem(0)->isExpanded());
}

TEST_F(PollRunTest, ClockSettingWaitsTwiceTheTimeoutPerCharacter) {
    start("a");
    serial->deliver("\r\na>");
    serial->deliver("T2005:000:00:03\r\n");
    EXPECT_EQ(dialog->state(), PollState::ClockSet);
    EXPECT_EQ(timers->periods[CMainDlg::kResponseTimer], 400);
    serial->deliver(">"); // a prompt before the last character does not end the setting
    EXPECT_EQ(dialog->state(), PollState::ClockSet);
}

TEST_F(PollRunTest, CompletedDumpMovesOnToTheNextLetter) {
    start("a");
    answerCallAndClock('a', "2005:000:00:03");
    serial->written.clear();
    serial->deliver("HEAD-OF-17-CHARS\r\n");
    EXPECT_EQ(dialog->state(), PollState::Dump);
    serial->deliver("END>");

    EXPECT_EQ(dialog->state(), PollState::Scan);
    EXPECT_EQ(serial->written, "b");
    EXPECT_EQ(dialog->statusText(), "Scanning: b");
}

TEST_F(PollRunTest, KnownLettersAreCalledFourTimesAndOthersOnce) {
    start("bp");
    for (int timeouts = 0; timeouts < 40 && dialog->state() == PollState::Scan; ++timeouts)
        timers->fire(CMainDlg::kResponseTimer);

    EXPECT_EQ(serial->written, "abbbbcdefghijklmnop");
    EXPECT_EQ(dialog->state(), PollState::Idle);
    EXPECT_EQ(dialog->statusText(), "Ready");
    EXPECT_FALSE(timers->isActive(CMainDlg::kResponseTimer));
}

TEST_F(PollRunTest, EchoMustBeExactlyFourBytesInOneRead) {
    start("");
    serial->deliver("\na>");    // three bytes
    serial->deliver("\r\nxa>"); // five bytes
    EXPECT_EQ(dialog->state(), PollState::Scan);
    serial->deliver("\r\n");
    serial->deliver("a>"); // split over two reads
    EXPECT_EQ(dialog->state(), PollState::Scan);
    EXPECT_EQ(serial->written, "a");
    EXPECT_TRUE(timers->isActive(CMainDlg::kResponseTimer));
}

TEST_F(PollRunTest, TimeOutDuringTheClockEndsTheRunAndKeepsTheUnit) {
    start("ab");
    serial->deliver("\r\na>");
    timers->fire(CMainDlg::kResponseTimer);

    EXPECT_EQ(dialog->state(), PollState::Idle);
    EXPECT_EQ(CMainDlgTestAccess::unitsFound(*dialog), "a");
    EXPECT_TRUE(CMainDlgTestAccess::unitDone(*dialog, 'a'));
    EXPECT_EQ(unitItem(0)->text(0), "a");
    EXPECT_EQ(dialog->errorText(), "Some Units Couldn't Be Found\r\n");
    ASSERT_EQ(dialog->tree()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->tree()->topLevelItem(1)->text(0), "Some Units Couldn't Be Found\r\n");
    EXPECT_EQ(CMainDlg::TreeItemImage(dialog->tree()->topLevelItem(1)), 5);
}

TEST_F(PollRunTest, RunThatFindsNothingReportsWithoutTreeItem) {
    start("abc");
    for (int timeouts = 0; timeouts < 40 && dialog->state() == PollState::Scan; ++timeouts)
        timers->fire(CMainDlg::kResponseTimer);

    EXPECT_EQ(dialog->errorText(), "No Units Found\r\n");
    EXPECT_EQ(dialog->tree()->topLevelItemCount(), 1);
}

TEST_F(PollRunTest, PortFailureLeavesTheRunIdle) {
    valdex::test::WriteTextFile("valdex4.ini", valdex::test::ConfigFileText());
    dialog = makeDialog();
    serial->openResult = valdex::kSerialOpenFailed;
    ASSERT_TRUE(dialog->OnInitDialog());

    EXPECT_EQ(dialog->state(), PollState::Idle);
    EXPECT_EQ(dialog->errorText(), "Failed to Open Port: COM1");
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0], "Failed to Open Port: COM1");
}

TEST_F(PollRunTest, DayOneHundredAndOneIsAnOrdinaryDay) {
    start("a");
    ASSERT_TRUE(valdex::MakeLocalTime(2006, 4, 11, 12, 0, 0, clock.time)); // day 101 of 2006
    answerCallAndClock('a', "2006:100:12:00");

    EXPECT_EQ(serial->written, "aT2006:100:12:00D");
    EXPECT_EQ(dialog->state(), PollState::Dump);
}

TEST_F(PollRunTest, LostPortIsReportedInTheErrorText) {
    start("");
    serial->onLost("COM1");
    EXPECT_EQ(dialog->errorText(), "Serial port lost: COM1\r\n");
}

} // namespace
