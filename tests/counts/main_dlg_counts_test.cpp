#include "counts/dump_entry.h"
#include "counts_dialog.h"
#include "dump_text.h"

#include <QTreeWidgetItem>

namespace valdex::test {
namespace {

using Access = CMainDlgTestAccess;

class CorrectDumpTest : public CountsDialogTest {
  protected:
    // Unit c, found in this run, whose clock was read `hours` (and some minutes) after its
    // last dump.
    void UnitCDumpedAfter(int hours) {
        Access::UnitFound(dlg(), 'c');
        Access::boxVersion(dlg()) = "1";
        Access::logAll(dlg()) = true;
        const CalTime lastDump = LocalTime(2006, 3, 1, 5, 0);
        Access::SetDumpTimes(dlg(), 'c', lastDump, lastDump + hours * 3600 + 20 * 60);
    }

    QTreeWidgetItem* unitItem() { return Access::unitItem(dlg()); }

    std::string itemText(int index) { return unitItem()->child(index)->text(0).toStdString(); }
    int itemImage(int index) { return CMainDlg::TreeItemImage(unitItem()->child(index)); }
};

TEST_F(CorrectDumpTest, OutageWithGapReportsToTreeErrorTextAndLog) {
    UnitCDumpedAfter(7);
    std::string output;
    const int result = dlg().CorrectDump(DumpText({{10, 5}, {11, 6}, {12, 255}, {13, 8}}), output);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(output,
              kDumpHead + HoursText({{7, 5}, {8, 6}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 8}}));
    ASSERT_EQ(unitItem()->childCount(), 2);
    EXPECT_EQ(itemText(0), "1 Power Outages(corrected)");
    EXPECT_EQ(itemImage(0), 3);
    EXPECT_EQ(itemText(1), "TIME GAP");
    EXPECT_EQ(itemImage(1), 5);
    EXPECT_TRUE(unitItem()->isExpanded());
    EXPECT_EQ(dlg().errorText(), "c: TIME GAP\r\n");
    EXPECT_EQ(LoggedAfterBanner(), "\r\n//// 1 power outages, 4 entries dumped, 7 slots to fit\r\n"
                                   "//// Pad Zeroes in Gap Entries\r\n"
                                   "//// 1 Power Outages(corrected)\r\n"
                                   "//// c: TIME GAP\r\n\r\n");
}

TEST_F(CorrectDumpTest, LongOutagesAddTheSeriousErrorBeforeTheVerdict) {
    UnitCDumpedAfter(11);
    std::string output;
    const int result = dlg().CorrectDump(
        DumpText({{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}}), output);

    EXPECT_EQ(result, 2);
    ASSERT_EQ(unitItem()->childCount(), 2);
    EXPECT_EQ(itemText(0), "2 Power Outages(couldn't be corrected)");
    EXPECT_EQ(itemImage(0), 5);
    EXPECT_EQ(itemText(1), "TIME GAP");
    EXPECT_EQ(dlg().errorText(), "\r\n!!!! SERIOUS ERROR !!!!\r\n\r\nc: TIME GAP\r\n");
}

TEST_F(CorrectDumpTest, NoVerdictLeavesOnlyTheSummary) {
    UnitCDumpedAfter(4);
    std::string output;
    EXPECT_EQ(dlg().CorrectDump(DumpText({{10, 5}, {11, 6}, {12, 7}, {13, 8}}), output), 0);
    ASSERT_EQ(unitItem()->childCount(), 1);
    EXPECT_EQ(itemText(0), "0 Power Outages(corrected)");
    EXPECT_TRUE(unitItem()->isExpanded());
    EXPECT_EQ(dlg().errorText(), "");
    EXPECT_EQ(LoggedAfterBanner(), "//// 0 Power Outages(corrected)\r\n");
}

TEST_F(CorrectDumpTest, RejectedDumpOnlyAddsTheFormatError) {
    UnitCDumpedAfter(2);
    std::string output = "left over";
    EXPECT_EQ(dlg().CorrectDump(DumpText({{10, 5}, {24, 6}}), output), 0);
    EXPECT_EQ(output, kDumpHead);
    EXPECT_EQ(unitItem()->childCount(), 0);
    EXPECT_EQ(dlg().errorText(), "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n");
    EXPECT_FALSE(FileExists("log.all"));
}

TEST_F(CorrectDumpTest, TooShortDumpLeavesNoTrace) {
    UnitCDumpedAfter(2);
    std::string output;
    EXPECT_EQ(dlg().CorrectDump("0123456789abcdefghijkl", output), 0);
    EXPECT_EQ(output, "0123456789abcdefg");
    EXPECT_EQ(unitItem()->childCount(), 0);
    EXPECT_EQ(dlg().errorText(), "");
    EXPECT_FALSE(FileExists("log.all"));
}

TEST_F(CorrectDumpTest, UnitWithoutLastDumpTimeHasAGapTooLarge) {
    Access::UnitFound(dlg(), 'c');
    Access::boxVersion(dlg()) = "2";
    Access::SetDumpTimes(dlg(), 'c', 0, LocalTime(2006, 3, 1, 11, 40));
    std::string output;
    EXPECT_EQ(dlg().CorrectDump(DumpText({{10, 5}, {11, 6}}), output), 0);
    EXPECT_EQ(output, kDumpHead + HoursText({{10, 5}, {11, 6}}));
    ASSERT_EQ(unitItem()->childCount(), 2);
    EXPECT_EQ(itemText(1), "TIME GAP");
}

struct YearCase {
    const char* name;
    int pcYear;
    int expectedDay;
};

void PrintTo(const YearCase& row, std::ostream* out) {
    *out << row.name;
}

class PcYearTest : public CountsDialogTest, public ::testing::WithParamInterface<YearCase> {};

// 2004 is a leap year: with the PC in 2005 the hour before 1 January is on day 365.
TEST_P(PcYearTest, ShiftAcrossNewYearUsesThePcClock) {
    clock.time = LocalTime(GetParam().pcYear, 6, 1, 12, 0);
    DumpEntry entry{0, 0, 7, false};
    dlg().ShiftEntryHours(-1, entry);
    EXPECT_EQ(entry.day, GetParam().expectedDay);
    EXPECT_EQ(entry.hour, 23);
    EXPECT_EQ(entry.count, 7);
}

TEST_P(PcYearTest, ZeroHoursFilledBeforeNewYearUseThePcClock) {
    clock.time = LocalTime(GetParam().pcYear, 1, 1, 2, 0);
    Access::UnitFound(dlg(), 'a');
    Access::boxVersion(dlg()) = "1";
    Access::SetDumpTimes(dlg(), 'a', clock.time - 4 * 3600, clock.time);
    std::string output;
    dlg().CorrectDump(DumpText({{0, 5, false, 0}, {1, 6, false, 0}}), output);
    const int day = GetParam().expectedDay;
    EXPECT_EQ(output, kDumpHead + HoursText({{22, 0, false, day},
                                             {23, 0, false, day},
                                             {0, 5, false, 0},
                                             {1, 6, false, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Years, PcYearTest,
                         ::testing::Values(YearCase{"AfterLeapYear", 2005, 365},
                                           YearCase{"AfterCommonYear", 2006, 364}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::test
