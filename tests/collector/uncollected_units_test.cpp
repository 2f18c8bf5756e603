// Whether a run collected every unit it should have: what makes the program's exit status 1, and
// the one line on standard error each unit that was not collected gives, for the journal of the
// nightly service.
#include "collector_fixture.h"
#include "tests/counts/dump_text.h"
#include "tests/support/text_lines.h"

#include <filesystem>
#include <vector>

namespace valdex::test {
namespace {

enum class UnitA { Collected, Silent, Absent };

struct UncollectedRow {
    const char* name;
    const char* unitsKnown;
    UnitA unitA;
    std::string dump;              // what unit a sends when it is collected
    bool fileIsALink;              // a.txt is a symbolic link, which is never written through
    bool runEnds;                  // every letter is called; otherwise the program closes mid-run
    bool notCollected;             // what makes the exit status 1
    std::vector<std::string> told; // standard error's lines
};

void PrintTo(const UncollectedRow& row, std::ostream* out) {
    *out << row.name;
}

class UncollectedUnitsTest : public CollectorTest,
                             public ::testing::WithParamInterface<UncollectedRow> {};

TEST_P(UncollectedUnitsTest, AreToldOnStandardErrorAndMarkTheRun) {
    const UncollectedRow& row = GetParam();
    clock.time = LocalTime(2006, 3, 1, 12, 0);
    if (row.fileIsALink)
        std::filesystem::create_symlink("elsewhere.txt", "a.txt");
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(startWith({{"UNITS_FOUND", row.unitsKnown},
                                       {"BOX_VER", "1"},
                                       {"LAST_DUMP_TIME_A", "2006:03:01:10"}}));
    if (row.unitA == UnitA::Collected)
        collectUnit('a', row.dump);
    else if (row.unitA == UnitA::Silent)
        unitFallsSilent('a');
    for (int calls = 0; row.runEnds && calls < 100 && collector->pollRun().running(); ++calls)
        responseTimer.fire();
    const std::string told = testing::internal::GetCapturedStderr();

    EXPECT_EQ(collector->outcome(),
              row.notCollected ? RunOutcome::UnitNotCollected : RunOutcome::Collected);
    EXPECT_EQ(LinesOf(told), row.told);
}

const std::string kTwoHours = DumpText({{10, 5}, {11, 6}});

INSTANTIATE_TEST_SUITE_P(
    Rows, UncollectedUnitsTest,
    ::testing::Values(
        UncollectedRow{"AllCollected", "a", UnitA::Collected, kTwoHours, false, true, false, {}},
        // A repair is no failure: the unit's hours are all in its file.
        UncollectedRow{
            "TimeGapOnly", "a", UnitA::Collected, DumpText({{11, 6}}), false, true, false, {}},
        UncollectedRow{"KnownUnitNotFound",
                       "ab",
                       UnitA::Collected,
                       kTwoHours,
                       false,
                       true,
                       true,
                       {"valdex4: unit b was not found"}},
        UncollectedRow{
            "NoAnswer", "a", UnitA::Silent, {}, false, true, true, {"valdex4: unit a: NO ANSWER"}},
        // The file's reason was told as it failed; the unit's line follows it.
        UncollectedRow{"DataNotSaved",
                       "a",
                       UnitA::Collected,
                       kTwoHours,
                       true,
                       true,
                       true,
                       {"valdex4: a.txt: is a symbolic link", "valdex4: unit a: DATA NOT SAVED"}},
        UncollectedRow{"FormatError",
                       "a",
                       UnitA::Collected,
                       DumpText({{10, 5}, {11, 256}}),
                       false,
                       true,
                       true,
                       {"valdex4: unit a: DATA NOT SAVED: its dump could not be read (FORMAT "
                        "ERROR ON DUMPED DATA)"}},
        // A silent line with no unit known before is no run with nothing to report.
        UncollectedRow{"NoUnitKnownOrFound",
                       "",
                       UnitA::Absent,
                       {},
                       false,
                       true,
                       true,
                       {"valdex4: No Units Found"}},
        UncollectedRow{"NewUnitIsNoFailure",
                       "",
                       UnitA::Collected,
                       kTwoHours,
                       false,
                       true,
                       false,
                       {"valdex4: unit a is new: the last run did not find it"}},
        // Letters not called yet are not missing: the summary comes at the end of the poll run.
        UncollectedRow{
            "ClosedBeforeTheEnd", "ab", UnitA::Collected, kTwoHours, false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::test
