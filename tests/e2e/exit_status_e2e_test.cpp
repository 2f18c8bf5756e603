// The exit status of a run with words and the lines it leaves on standard error, which the
// nightly service's journal keeps: a run in which a unit was not collected must not count as
// succeeded.
#include "harness.h"
#include "tests/archive/plain_db.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace valdex::e2e {
namespace {

constexpr milliseconds kRunLimit{90000};
constexpr const char* kNow = "2006-04-11 12:30:00";

// The lines about units and the line that standard error holds, in their order.
std::vector<std::string> UnitLines(const std::string& stderrText) {
    std::vector<std::string> lines;
    std::istringstream stream(stderrText);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("valdex4: unit ", 0) == 0 || line == "valdex4: No Units Found" ||
            line.rfind("valdex4: Serial port lost", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// valdex4 run with two words against the simulator at a fixed time. Every unit the simulator
// plays holds the three hours since its last collection at 09:00, so none shows a gap.
class ExitStatusE2eTest : public ::testing::Test {
  protected:
    void startUnits(const std::string& units, const std::string& known) {
        ASSERT_TRUE(sim.Start(std::string("clock-start ") + kNow + "\n" + units)) << sim.Log();
        IniValues ini = {{"UNITS_FOUND", known}};
        for (const char letter : std::string("abcd"))
            ini.emplace_back(std::string("LAST_DUMP_TIME_") + static_cast<char>(letter - 'a' + 'A'),
                             "2006:04:11:09");
        ASSERT_TRUE(WriteValdex4Ini(folder.path(), sim.slavePath(), ini));
    }

    // window: with a display, so that the words start the minimised window, drawn offscreen.
    ProcessResult runValdex4(bool window = false) {
        ProcessSpec launch = Valdex4Spec(folder.path(), {"run", "1"});
        launch.fakeTime = kNow;
        if (window)
            launch.env.emplace_back("DISPLAY", ":99");
        ProcessResult result = RunProcess(launch, kRunLimit);
        EXPECT_FALSE(result.timedOut) << "valdex4 did not quit after its run";
        EXPECT_TRUE(result.exited);
        return result;
    }

    std::string file(const std::string& name) const { return ReadFile(folder.File(name)); }

    std::string result(char unit) const {
        test::PlainDb db(folder.File("counts.sqlite"));
        return db.scalar("SELECT result FROM run_units WHERE unit = ?", {QString(QChar(unit))})
            .toString()
            .toStdString();
    }

    ScratchFolder folder;
    Doorsim sim;
};

struct StatusRow {
    const char* name;
    const char* units; // the simulator's unit lines
    const char* known; // UNITS_FOUND
    bool unitFileIsALink;
    int status;
    std::vector<std::string> told; // standard error's lines about the units
    std::string errorFile;
};

void PrintTo(const StatusRow& row, std::ostream* out) {
    *out << row.name;
}

class ExitStatusTest : public ExitStatusE2eTest, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(ExitStatusTest, TellsWhetherEveryUnitWasCollected) {
    const StatusRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startUnits(row.units, row.known));
    if (row.unitFileIsALink)
        std::filesystem::create_symlink("elsewhere.txt", folder.File("a.txt"));

    const ProcessResult run = runValdex4();
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(run.exitCode, row.status) << run.stderrText;
    EXPECT_EQ(UnitLines(run.stderrText), row.told) << run.stderrText;
    EXPECT_EQ(file("error.txt"), row.errorFile);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExitStatusTest,
    ::testing::Values(
        StatusRow{"AllCollected", "unit a hours=3\nunit b hours=3\n", "ab", false, 0, {}, "0"},
        // A power outage's repair fills the hours the unit lost: no failure.
        StatusRow{
            "TimeGapOnly", "unit a hours=2 power-out=1\n", "a", false, 0, {}, "a: TIME GAP\r\n"},
        StatusRow{"KnownUnitNotFound",
                  "unit a hours=3\n",
                  "ab",
                  false,
                  1,
                  {"valdex4: unit b was not found"},
                  "Some Units Couldn't Be Found\r\n"},
        StatusRow{"NoAnswer",
                  "unit a hours=3 mute-mid-dump\n",
                  "a",
                  false,
                  1,
                  {"valdex4: unit a: NO ANSWER"},
                  "a: NO ANSWER\r\n"},
        StatusRow{"DataNotSaved",
                  "unit a hours=3\n",
                  "a",
                  true,
                  1,
                  {"valdex4: unit a: DATA NOT SAVED"},
                  "a: DATA NOT SAVED\r\n"},
        StatusRow{"FormatError",
                  "unit a hours=3 bad-line=2\n",
                  "a",
                  false,
                  1,
                  {"valdex4: unit a: DATA NOT SAVED: its dump could not be read (FORMAT ERROR ON "
                   "DUMPED DATA)"},
                  "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\na: DATA NOT SAVED\r\n"},
        // A silent line where no unit was known before is no night with nothing to report.
        StatusRow{"NoUnitKnownOrFound",
                  "",
                  "",
                  false,
                  1,
                  {"valdex4: No Units Found"},
                  "No Units Found\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a display the words start the window, minimised; it ends with the status of its run too.
TEST_F(ExitStatusE2eTest, TheMinimisedWindowEndsWithTheStatusOfItsRun) {
    ASSERT_NO_FATAL_FAILURE(startUnits("unit a hours=3 mute-mid-dump\n", "a"));

    const ProcessResult run = runValdex4(true);
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(run.exitCode, 1) << run.stderrText;
    EXPECT_EQ(UnitLines(run.stderrText), std::vector<std::string>{"valdex4: unit a: NO ANSWER"});
    EXPECT_FALSE(Contains(run.stderrText, "no display")) << "the window ran";
}

// The port's failure outranks the units: nothing was called at all.
TEST_F(ExitStatusE2eTest, APortThatCannotBeOpenedGivesStatus4WithItsReason) {
    ASSERT_TRUE(WriteValdex4Ini(folder.path(), "/nonexistent/ttyUSB9", {{"UNITS_FOUND", "ab"}}));

    const ProcessResult run = runValdex4();

    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(Contains(run.stderrText, "valdex4: Failed to Open Port: /nonexistent/ttyUSB9 "
                                         "(no such device: /nonexistent/ttyUSB9)\n"))
        << run.stderrText;
    EXPECT_EQ(file("error.txt"), "Failed to Open Port: /nonexistent/ttyUSB9");
}

// One unit stopped answering mid-dump, one known unit stayed silent and one sent a dump that
// could not be read, while a fourth was collected. The journal gets a line for each, the error
// file keeps the design's lines, the log and the archive name every unit.
TEST_F(ExitStatusE2eTest, ANightWithThreeUnitsNotCollectedEndsWithStatus1) {
    ASSERT_NO_FATAL_FAILURE(startUnits(
        "unit a hours=3\nunit b hours=3 mute-mid-dump\nunit c silent\nunit d hours=3 bad-line=2\n",
        "abcd"));

    const ProcessResult run = runValdex4();
    ASSERT_TRUE(sim.Stop());

    EXPECT_EQ(run.exitCode, 1) << run.stderrText;
    EXPECT_EQ(UnitLines(run.stderrText),
              (std::vector<std::string>{"valdex4: unit b: NO ANSWER",
                                        "valdex4: unit d: DATA NOT SAVED: its dump could not be "
                                        "read (FORMAT ERROR ON DUMPED DATA)",
                                        "valdex4: unit c was not found"}));
    EXPECT_EQ(file("error.txt"), "b: NO ANSWER\r\n!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n"
                                 "d: DATA NOT SAVED\r\nSome Units Couldn't Be Found\r\n");
    EXPECT_TRUE(Contains(file("log.all"),
                         "//// Some Units Couldn't Be Found\r\n//// Units not found: c\r\n"));
    EXPECT_EQ(result('a'), "saved");
    EXPECT_EQ(result('b'), "no_answer");
    EXPECT_EQ(result('c'), "not_found");
    EXPECT_EQ(result('d'), "format_error");
    EXPECT_EQ(sim.Calls()['c'], 4);
}

} // namespace
} // namespace valdex::e2e
