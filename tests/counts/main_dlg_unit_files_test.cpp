#include "counts_dialog.h"
#include "dump_text.h"

#include <filesystem>

namespace valdex::test {
namespace {

using Access = CMainDlgTestAccess;

std::string Block(const std::string& text) {
    return "\r\n--- DATA AFTER CORRECTION ---\r\n" + text + "--- End Of Data ---\r\n";
}

class SaveUnitDataTest : public CountsDialogTest {
  protected:
    // What the poll run does with a complete dump in the corrected mode.
    void CorrectAndSave(char letter, const std::string& dumpText, int hoursSinceLastDump) {
        Access::UnitFound(dlg(), letter);
        Access::boxVersion(dlg()) = "1";
        Access::SetDumpTimes(dlg(), letter, clock.time - hoursSinceLastDump * 3600, clock.time);
        std::string finalText;
        dlg().CorrectDump(dumpText, finalText);
        dlg().SaveUnitData(letter, finalText);
    }
};

TEST_F(SaveUnitDataTest, CorrectedDumpFileIsTheHeadFollowedByTheHourLines) {
    CorrectAndSave('c', DumpText({{12, 7}, {13, 8}}), 2);
    const std::string expected = kDumpHead + "100\t12:00\t007\r\n100\t13:00\t008\r\n";
    EXPECT_EQ(ReadTextFile("c.txt"), expected);
    EXPECT_EQ(dlg().traceText(), Block(expected));
}

TEST_F(SaveUnitDataTest, RejectedDumpFileHoldsOnlyTheHead) {
    CorrectAndSave('a', DumpText({{10, 5}, {11, 256}}), 2);
    EXPECT_EQ(ReadTextFile("a.txt"), kDumpHead);
}

TEST_F(SaveUnitDataTest, RawTextIsWrittenByteForByteAndFramedInTraceAndLog) {
    Access::logAll(dlg()) = true;
    const std::string raw = "D\r\n" + DumpText({{10, 5}, {11, 255}}) + "\r\n>";
    dlg().SaveUnitData('a', raw);
    EXPECT_EQ(ReadTextFile("a.txt"), raw);
    EXPECT_EQ(dlg().traceText(), Block(raw));
    EXPECT_EQ(LoggedAfterBanner(), Block(raw));
}

TEST_F(SaveUnitDataTest, ShorterTextReplacesALongerFileCompletely) {
    WriteTextFile("d.txt", std::string(5000, 'x'));
    dlg().SaveUnitData('d', "short\r\n");
    EXPECT_EQ(ReadTextFile("d.txt"), "short\r\n");
}

TEST_F(SaveUnitDataTest, ReadOnlyFileStaysUnchangedAndTheTraceStillGetsTheBlock) {
    WriteTextFile("b.txt", "earlier run\r\n");
    namespace fs = std::filesystem;
    fs::permissions("b.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    dlg().SaveUnitData('b', "new data\r\n");
    EXPECT_EQ(ReadTextFile("b.txt"), "earlier run\r\n");
    EXPECT_EQ(dlg().traceText(), Block("new data\r\n"));
    EXPECT_EQ(dlg().errorText(), "");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaveUnitDataTest, EachSaveAppendsItsOwnBlockToTheTrace) {
    dlg().SaveUnitData('a', "first\r\n");
    dlg().SaveUnitData('b', "second\r\n");
    EXPECT_EQ(dlg().traceText(), Block("first\r\n") + Block("second\r\n"));
    EXPECT_EQ(ReadTextFile("a.txt"), "first\r\n");
    EXPECT_EQ(ReadTextFile("b.txt"), "second\r\n");
}

} // namespace
} // namespace valdex::test
