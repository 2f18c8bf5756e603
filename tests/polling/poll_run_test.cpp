#include "platform/local_time.h"
#include "polling/conversation_limits.h"
#include "tests/support/config_file_text.h"
#include "tests/support/main_dlg_test.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

class CMainDlgTestAccess {
  public:
    static const std::string& unitsFound(const CMainDlg& dialog) { return dialog.m_unitsFound; }
    static bool unitDone(const CMainDlg& dialog, char unit) {
        return dialog.m_unitDone[static_cast<std::size_t>(unit - 'a')];
    }
    static valdex::CalTime newDumpTime(const CMainDlg& dialog, char unit) {
        return dialog.m_newDumpTime[static_cast<std::size_t>(unit - 'a')];
    }
    static const std::string& rxText(const CMainDlg& dialog) { return dialog.m_rxText; }
    static bool unitDumped(const CMainDlg& dialog, char unit) {
        return dialog.m_unitDumped[static_cast<std::size_t>(unit - 'a')];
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

    // The unit sends one answer in these reads, then the line falls quiet.
    void answer(const std::vector<std::string>& reads) {
        for (const std::string& read : reads)
            serial->deliver(read);
        timers->fire(CMainDlg::kAnswerQuietTimer);
    }
    void answer(const std::string& bytes) { answer(std::vector<std::string>{bytes}); }

    // Unit `letter` answers its call, reports `unitTime`, takes the new time and its prompt.
    void answerCallAndClock(char letter, const std::string& unitTime) {
        answer(std::string("\r\n") + letter + ">");
        answer("T" + unitTime + "\r\n?");
        for (int echoed = 1; echoed < 14; ++echoed)
            answer("x");
        answer(">");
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
    answer("\r\na>");
    answer("T2005:000:00:03\r\n");
    EXPECT_EQ(dialog->state(), PollState::ClockSet);
    EXPECT_EQ(timers->periods[CMainDlg::kResponseTimer], 400);
    answer(">"); // a prompt before the last character does not end the setting
    EXPECT_EQ(dialog->state(), PollState::ClockSet);
}

TEST_F(PollRunTest, CompletedDumpMovesOnToTheNextLetter) {
    start("a");
    answerCallAndClock('a', "2005:000:00:03");
    serial->written.clear();
    answer("HEAD-OF-17-CHARS\r\n");
    EXPECT_EQ(dialog->state(), PollState::Dump);
    answer("END>");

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

struct EchoCase {
    std::vector<std::vector<std::string>> answers; // each answer as its reads
    bool found;
};

class PollRunEchoTest : public PollRunTest, public ::testing::WithParamInterface<EchoCase> {};

// The echo is judged on the whole answer, however the reads split it; noise that came before
// it in an answer of its own does not hide it.
TEST_P(PollRunEchoTest, IsFourBytesWithTheLetterThird) {
    start("");
    for (const std::vector<std::string>& reads : GetParam().answers)
        answer(reads);
    EXPECT_EQ(dialog->state(), GetParam().found ? PollState::ClockRead : PollState::Scan);
    EXPECT_EQ(serial->written, GetParam().found ? "aT" : "a");
    EXPECT_TRUE(timers->isActive(CMainDlg::kResponseTimer));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PollRunEchoTest,
    ::testing::Values(EchoCase{{{"\r\na>"}}, true}, EchoCase{{{"\r", "\n", "a", ">"}}, true},
                      EchoCase{{{"\r\n", "a>"}}, true}, EchoCase{{{"#\xA3*"}, {"\r\na>"}}, true},
                      EchoCase{{{"\na>"}}, false}, EchoCase{{{"\r\nxa>"}}, false},
                      EchoCase{{{"#\xA3*", "\r\na>"}}, false},
                      EchoCase{{{"\r\n"}, {"a>"}}, false}));

TEST_F(PollRunTest, ReadsWithinAnAnswerWaitForTheLineToFallQuiet) {
    start("");
    serial->deliver("\r\n");
    EXPECT_FALSE(timers->isActive(CMainDlg::kResponseTimer)) << "the unit is sending";
    EXPECT_EQ(timers->periods[CMainDlg::kAnswerQuietTimer], 40);
    serial->deliver("a>");
    EXPECT_EQ(dialog->state(), PollState::Scan);
    timers->fire(CMainDlg::kAnswerQuietTimer);
    EXPECT_EQ(dialog->state(), PollState::ClockRead);
    EXPECT_FALSE(timers->isActive(CMainDlg::kAnswerQuietTimer));
}

struct SilenceCase {
    int answersBeforeSilence; // of the call, "T", 14 clock echoes and a dump line
};

class UnitFallsSilentTest : public PollRunTest,
                            public ::testing::WithParamInterface<SilenceCase> {};

// A unit that stops answering is given up; the letters after it are still called, and its hours
// stay on the unit for the next run.
TEST_P(UnitFallsSilentTest, IsSkippedAndTheRunGoesOn) {
    start("ab");
    std::vector<std::string> answers = {"\r\na>", "T2005:000:00:03\r\n?"};
    for (int echoed = 1; echoed < 14; ++echoed)
        answers.emplace_back("x");
    answers.emplace_back("x\r\n>");
    answers.emplace_back("D\r\nUNIT a H=001\r\n");
    for (int index = 0; index < GetParam().answersBeforeSilence; ++index)
        answer(answers[static_cast<std::size_t>(index)]);
    serial->written.clear();
    timers->fire(CMainDlg::kResponseTimer);

    EXPECT_EQ(serial->written, "b");
    EXPECT_EQ(dialog->state(), PollState::Scan);
    EXPECT_EQ(dialog->errorText(), "a: NO ANSWER\r\n");
    const QTreeWidgetItem* unit = unitItem(0);
    const QTreeWidgetItem* last = unit->child(unit->childCount() - 1);
    EXPECT_EQ(last->text(0), "NO ANSWER");
    EXPECT_EQ(CMainDlg::TreeItemImage(last), 5);
    EXPECT_TRUE(unit->isExpanded());
    EXPECT_EQ(CMainDlgTestAccess::unitsFound(*dialog), "a");
    EXPECT_FALSE(CMainDlgTestAccess::unitDumped(*dialog, 'a'));
}

INSTANTIATE_TEST_SUITE_P(Steps, UnitFallsSilentTest,
                         ::testing::Values(SilenceCase{1}, SilenceCase{2}, SilenceCase{8},
                                           SilenceCase{16}, SilenceCase{17}));

TEST_F(PollRunTest, SilentLastUnitEndsTheRunWithItsSummary) {
    start("p");
    for (int timeouts = 0; timeouts < 20 && serial->written.back() != 'p'; ++timeouts)
        timers->fire(CMainDlg::kResponseTimer);
    answer("\r\np>");
    timers->fire(CMainDlg::kResponseTimer);

    EXPECT_EQ(dialog->state(), PollState::Idle);
    EXPECT_EQ(dialog->errorText(), "p: NO ANSWER\r\n");
}

TEST_F(PollRunTest, LineThatNeverFallsQuietCostsEachLetterItsDeadline) {
    start("");
    EXPECT_EQ(timers->periods[CMainDlg::kDeadlineTimer], valdex::LetterDeadlineMs(200, 9600));
    serial->deliver("#*#*#*");
    timers->fire(CMainDlg::kDeadlineTimer);
    serial->deliver("#*#*#*");
    EXPECT_EQ(serial->written, "ab");
    EXPECT_EQ(dialog->statusText(), "Scanning: b");
    EXPECT_FALSE(timers->isActive(CMainDlg::kResponseTimer)) << "noise holds the time-out";
    EXPECT_TRUE(timers->isActive(CMainDlg::kDeadlineTimer));
}

TEST_F(PollRunTest, UnitThatNeverStopsSendingIsGivenUpAtItsDeadline) {
    start("ab");
    answerCallAndClock('a', "2005:000:00:03");
    EXPECT_EQ(timers->periods[CMainDlg::kDeadlineTimer], valdex::UnitDeadlineMs(200, 9600));
    serial->deliver("D\r\nUNIT a H=999\r\n000\t00:00\t001\r\n");
    timers->fire(CMainDlg::kDeadlineTimer);

    EXPECT_EQ(dialog->errorText(), "a: NO ANSWER\r\n");
    EXPECT_EQ(serial->written.back(), 'b');
}

TEST_F(PollRunTest, AnswerLongerThanAnyDumpGivesTheUnitUp) {
    start("ab");
    answerCallAndClock('a', "2005:000:00:03");
    const std::string line = "000\t00:00\t001\r\n";
    for (std::size_t sent = 0; sent <= valdex::kMaxAnswerText; sent += line.size())
        serial->deliver(line);

    EXPECT_EQ(dialog->errorText(), "a: NO ANSWER\r\n");
    EXPECT_EQ(serial->written.back(), 'b');
    EXPECT_FALSE(timers->isActive(CMainDlg::kAnswerQuietTimer));
}

TEST_F(PollRunTest, TextOutsideAConversationKeepsOnlyARecentTail) {
    start("");
    dialog->EndPollRun();
    const std::string noise(4096, '#');
    for (int read = 0; read < 200; ++read)
        serial->deliver(noise);
    EXPECT_LE(CMainDlgTestAccess::rxText(*dialog).size(), 2 * valdex::kMaxAnswerText);
    EXPECT_LE(dialog->traceText().size(), 2U * 256 * 1024);
}

struct NotSavedCase {
    const char* name;
    bool readOnlyFile;
    const char* dump;
    const char* errorText;
};

void PrintTo(const NotSavedCase& row, std::ostream* out) {
    *out << row.name;
}

class DumpNotSavedTest : public PollRunTest, public ::testing::WithParamInterface<NotSavedCase> {};

// Counts that did not reach their file stay on the unit: its last-dump time does not move on, so
// the next run collects them again, and the error file says so.
TEST_P(DumpNotSavedTest, KeepsTheUnitsHoursForTheNextRun) {
    start("a");
    if (GetParam().readOnlyFile) {
        valdex::test::WriteTextFile("a.txt", "old\r\n");
        ASSERT_EQ(::chmod("a.txt", 0444), 0);
    }
    answerCallAndClock('a', "2005:000:00:03");
    answer(GetParam().dump);

    EXPECT_EQ(dialog->errorText(), GetParam().errorText);
    EXPECT_FALSE(CMainDlgTestAccess::unitDumped(*dialog, 'a'));
    const QTreeWidgetItem* unit = unitItem(0);
    EXPECT_EQ(unit->child(unit->childCount() - 1)->text(0), "DATA NOT SAVED");
    EXPECT_EQ(serial->written.back(), 'b') << "the run goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DumpNotSavedTest,
    ::testing::Values(
        NotSavedCase{"ReadOnlyFile", true, "D\r\nUNIT a H=001\r\n365\t23:00\t007\r\nEND>",
                     "a: TIME GAP\r\na: DATA NOT SAVED\r\n"},
        NotSavedCase{"FormatError", false, "D\r\nUNIT a H=001\r\n365\t24:00\t007\r\nEND>",
                     "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\na: DATA NOT SAVED\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollRunTest, SavedDumpMovesTheUnitsRecordOn) {
    start("a");
    answerCallAndClock('a', "2005:000:00:03");
    answer("D\r\nUNIT a H=001\r\n365\t23:00\t007\r\nEND>");
    EXPECT_TRUE(CMainDlgTestAccess::unitDumped(*dialog, 'a'));
    EXPECT_EQ(valdex::test::ReadTextFile("a.txt").substr(0, 17), "D\r\nUNIT a H=001\r\n");
}

// Stray bytes that run on after the prompt in the same answer would be read as the tail and
// shift the last entry line into a false entry.
TEST_F(PollRunTest, DumpEndsAtItsPrompt) {
    start("a", "x 2");
    answerCallAndClock('a', "2005:000:00:03");
    answer("D\r\nUNIT a H=001\r\n365\t23:00\t007\r\nEND>#*");
    EXPECT_EQ(valdex::test::ReadTextFile("a.txt"), "D\r\nUNIT a H=001\r\n365\t23:00\t007\r\nEND>");
    EXPECT_TRUE(CMainDlgTestAccess::unitDumped(*dialog, 'a'));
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

TEST_F(PollRunTest, LostPortEndsTheRunAndIsReportedInTheErrorText) {
    start("a");
    answer("\r\na>");
    serial->onLost("COM1");
    EXPECT_EQ(dialog->state(), PollState::Idle);
    EXPECT_EQ(dialog->errorText(), "Serial port lost: COM1\r\n");
    EXPECT_FALSE(timers->isActive(CMainDlg::kResponseTimer));
    EXPECT_FALSE(timers->isActive(CMainDlg::kDeadlineTimer));
}

} // namespace
