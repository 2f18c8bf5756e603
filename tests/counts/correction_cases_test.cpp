/*
 * Runs CorrectDumpText on small hourly dumps and compares the rewritten hours and all the reported
 * texts with tables of expected results. What decides a case is the number of dumped entries
 * against the slots to fit, together with the number and position of the power outages and the
 * dump version. Corrected hours stay aligned to the end: every non-empty expected output ends on
 * the last label of its dump, and earlier hours move to later or earlier labels to make room. The
 * tables are grouped by outage count and by whether the difference can be explained by short
 * outages. A last small suite checks only the labels at the end of a leap year.
 */
#include "counts/dump_correction.h"
#include "dump_text.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::Hour;

// Mid-2006: labels past day 180 lie in 2005.
constexpr Today kToday{2006, 180};
// Hours from 1970 to 2006: the slot count of a unit that was never dumped.
constexpr std::int64_t kNeverDumped = 315576;

// The wording matters beyond the comparison: the test body looks for "couldn't" in the summary to
// decide which flag and severity to expect.
const std::string kCorrected = "Power Outages(corrected)";
const std::string kNotCorrected = "Power Outages(couldn't be corrected)";
const std::string kSerious = "\r\n!!!! SERIOUS ERROR !!!!\r\n\r\n";
// The leading letter is the unit passed to CorrectDumpText, which is 'a' for every row.
const std::string kGap = "a: TIME GAP\r\n";
const std::string kOverlap = "a: TIME OVERLAP\r\n";

// Builds the first line of an expected report. The slots are signed because a last dump later than
// the present gives a negative number, printed as it is, for example "-2 slots to fit".
std::string Header(int outages, int dumped, std::int64_t slots) {
    const std::string counts =
        std::to_string(dumped) + " entries dumped, " + std::to_string(slots) + " slots to fit\r\n";
    if (outages == 0)
        return "\r\n//// No power outage, " + counts;
    // The plural is used for a single outage too, so one outage reads "1 power outages".
    return "\r\n//// " + std::to_string(outages) + " power outages, " + counts;
}

// One row of input and expected result. Rows are filled by position, so the order of the fields
// must match every initializer below.
struct CorrectionCase {
    const char* name;
    // Decides how an outage is recognised and treated. Version 1 rows mark it by a count of 255,
    // while version 2 rows set the third field of the hour and may keep a real count, such as 17.
    const char* version;
    // Hours in time order, each with a label, a count and an optional outage mark. The labels are
    // part of the comparison, so a right count under a wrong hour fails.
    std::vector<Hour> dumped;
    // Hours that the output should cover. Equal to the number of dumped entries means no gap; more
    // means a gap, fewer an overlap, and zero or less leaves no room for any hour.
    std::int64_t slots;
    std::vector<Hour> lines; // expected output after the head
    // Empty only when there is neither an outage nor a difference; otherwise it starts with the
    // line from Header.
    std::string report;
    std::string summary;
    // Empty when the outages account for the whole difference, even if hours were dropped or
    // summed.
    std::string verdictItem;
    // Holds the serious error text first, if there is one, and then the gap or overlap line.
    std::string errorText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const CorrectionCase& row, std::ostream* out) {
    *out << row.name;
}

class CorrectionCaseTest : public ::testing::TestWithParam<CorrectionCase> {};

// Runs one row through the correction and checks every part of the result. The expected flag and
// severity come from the row's summary, so a row can't contradict itself on them.
TEST_P(CorrectionCaseTest, WritesExpectedHoursAndReports) {
    const CorrectionCase& row = GetParam();
    const DumpCorrection result =
        CorrectDumpText(test::DumpText(row.dumped), row.version, 'a', row.slots, kToday);
    // The status is Corrected even for rows whose summary says the outages couldn't be corrected;
    // that outcome shows in notCorrected. The assertion stops the test here, as the other fields
    // mean little after a different status.
    ASSERT_EQ(result.status, DumpStatus::Corrected);
    // The head of the dump must come through unchanged, also when no hours remain after it.
    EXPECT_EQ(result.output, test::kDumpHead + test::HoursText(row.lines));
    EXPECT_EQ(result.report, row.report);
    EXPECT_EQ(result.summary, row.summary);
    const bool notCorrected = row.summary.find("couldn't") != std::string::npos;
    EXPECT_EQ(result.notCorrected, notCorrected);
    EXPECT_EQ(result.summarySeverity, notCorrected ? Severity::Error : Severity::Information);
    EXPECT_EQ(result.verdictItem, row.verdictItem);
    EXPECT_EQ(result.errorText, row.errorText);
}

// Serves as both input and expected output in the rows where the hours must pass through
// untouched.
const std::vector<Hour> kFourHours = {{10, 5}, {11, 6}, {12, 7}, {13, 8}};

// Without an outage nothing can explain a difference, so any difference is reported as a gap or
// overlap. A gap of 300 hours is too large to fill and the hours stay as they are, as they do for
// a unit never dumped. In version 2 the zeros go after the counted hours: two entries for four
// slots move from 10 and 11 to 8 and 9, and 10 and 11 become zero. With -2 slots nothing is
// written.
INSTANTIATE_TEST_SUITE_P(
    NoOutage, CorrectionCaseTest,
    ::testing::Values(CorrectionCase{"NoGap", "1", kFourHours, 4, kFourHours, "", "0 " + kCorrected,
                                     "", ""},
                      CorrectionCase{"GapTooLarge", "1", kFourHours, 304, kFourHours,
                                     Header(0, 4, 304) + "!!!! Gap Too Large !!!!\r\n",
                                     "0 " + kCorrected, "TIME GAP", kGap},
                      CorrectionCase{"NeverDumped", "1", kFourHours, kNeverDumped, kFourHours,
                                     Header(0, 4, kNeverDumped) + "!!!! Gap Too Large !!!!\r\n",
                                     "0 " + kCorrected, "TIME GAP", kGap},
                      CorrectionCase{"LastDumpInTheFuture",
                                     "1",
                                     kFourHours,
                                     -2,
                                     {},
                                     Header(0, 4, -2) + "//// Discard the overlap entries\r\n",
                                     "0 " + kCorrected,
                                     "TIME OVERLAP",
                                     kOverlap},
                      CorrectionCase{"GapFilledAfterInVersion2",
                                     "2",
                                     {{10, 5}, {11, 6}},
                                     4,
                                     {{8, 5}, {9, 6}, {10, 0}, {11, 0}},
                                     Header(0, 2, 4) + "//// Fill the gap with zero\r\n",
                                     "0 " + kCorrected,
                                     "TIME GAP",
                                     kGap}),
    [](const auto& info) { return std::string(info.param.name); });

// With one outage the excess, entries minus slots, picks the repair. At 0 the outage hour stays,
// zeroed in version 1. At 1 it is dropped. From 2 on, the hours on both sides are summed, or, if
// the outage comes last, the partial hour before it is dropped with it. What remains over the
// slots is cut from the front as overlap: six entries for three slots give 6 + 8 = 14 at hour 13,
// and the 5 at hour 10 is lost. A gap is padded with zeros beside the outage, and in version 2 the
// outage keeps its count.
INSTANTIATE_TEST_SUITE_P(
    OneOutage, CorrectionCaseTest,
    ::testing::Values(
        CorrectionCase{"Version2NoGapKeepsCount",
                       "2",
                       {{10, 5}, {11, 17, true}, {12, 7}},
                       3,
                       {{10, 5}, {11, 17}, {12, 7}},
                       Header(1, 3, 3) + "//// Do Nothing\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"Version1NoGapZeroesCount",
                       "1",
                       {{10, 5}, {11, 255}, {12, 7}},
                       3,
                       {{10, 5}, {11, 0}, {12, 7}},
                       Header(1, 3, 3) + "//// Fill power out entry with zero\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropOneMovesEarlierHoursLater",
                       "1",
                       {{10, 5}, {11, 6}, {12, 255}, {13, 8}},
                       3,
                       {{11, 5}, {12, 6}, {13, 8}},
                       Header(1, 4, 3) + "//// Discard power out entry\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropOnePowerOutFirst",
                       "1",
                       {{10, 255}, {11, 6}, {12, 7}},
                       2,
                       {{11, 6}, {12, 7}},
                       Header(1, 3, 2) + "//// Discard power out entry\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"MergeAroundAndDiscardOverlap",
                       "1",
                       {{10, 5}, {11, 6}, {12, 255}, {13, 8}, {14, 9}, {15, 10}},
                       3,
                       {{13, 14}, {14, 9}, {15, 10}},
                       Header(1, 6, 3) + "//// Discard power out entry, sum 2 adjacent entries\r\n"
                                         "//// Discard Overlap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME OVERLAP",
                       kOverlap},
        CorrectionCase{"MergeAroundPowerOutFirst",
                       "1",
                       {{10, 255}, {11, 6}, {12, 7}, {13, 8}},
                       2,
                       {{12, 7}, {13, 8}},
                       Header(1, 4, 2) + "//// Discard power out entry, sum 2 adjacent entries\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"MergeAroundFarOverlap",
                       "1",
                       {{10, 5}, {11, 255}, {12, 7}},
                       -1000,
                       {},
                       Header(1, 3, -1000) +
                           "//// Discard power out entry, sum 2 adjacent entries\r\n"
                           "//// Discard Overlap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME OVERLAP",
                       kOverlap},
        CorrectionCase{"DropTwo",
                       "1",
                       {{10, 5}, {11, 6}, {12, 7}, {13, 255}},
                       2,
                       {{12, 5}, {13, 6}},
                       Header(1, 4, 2) + "//// Discard power out entry & partial entry\r\n",
                       "1 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropTwoAndDiscardOverlap",
                       "1",
                       {{10, 5}, {11, 6}, {12, 7}, {13, 255}},
                       1,
                       {{13, 6}},
                       Header(1, 4, 1) + "//// Discard power out entry & partial entry\r\n"
                                         "//// Discard Overlap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME OVERLAP",
                       kOverlap},
        CorrectionCase{"DropTwoLeavingPowerOutLastIsOverlap",
                       "1",
                       {{10, 5}, {11, 255}},
                       0,
                       {},
                       Header(1, 2, 0) + "//// Discard power out entry & partial entry\r\n",
                       "1 " + kCorrected,
                       "TIME OVERLAP",
                       kOverlap},
        CorrectionCase{"PadBeforePowerOutFirst",
                       "1",
                       {{10, 255}, {11, 6}},
                       4,
                       {{8, 0}, {9, 0}, {10, 0}, {11, 6}},
                       Header(1, 2, 4) + "//// Pad Zeroes in Gap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME GAP",
                       kGap},
        CorrectionCase{"PadAfterVersion2",
                       "2",
                       {{10, 5}, {11, 17, true}, {12, 8}},
                       5,
                       {{8, 5}, {9, 17}, {10, 0}, {11, 0}, {12, 8}},
                       Header(1, 3, 5) + "//// Pad Zeroes in Gap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME GAP",
                       kGap},
        CorrectionCase{"PadAfterPowerOutLast",
                       "2",
                       {{10, 5}, {11, 17, true}},
                       4,
                       {{8, 5}, {9, 17}, {10, 0}, {11, 0}},
                       Header(1, 2, 4) + "//// Pad Zeroes in Gap Entries\r\n",
                       "1 " + kCorrected,
                       "TIME GAP",
                       kGap}),
    [](const auto& info) { return std::string(info.param.name); });

// With several outages each is taken as short if the excess fits a fixed pattern: 0 keeps all, one
// hour per outage drops each, and two per outage sums the neighbours of each. One less than two
// per outage also fits when the last entry is an outage, which is then only dropped. In MergeEach
// eight entries for four slots leave an excess of 4 = 2 x 2, so 2 + 4 = 6 and 6 + 8 = 14, written
// as 1, 6, 5, 14 on hours 12 to 15. A gap too large is checked before any of this, so the 255
// marks stay.
INSTANTIATE_TEST_SUITE_P(
    ShortOutages, CorrectionCaseTest,
    ::testing::Values(
        CorrectionCase{"Version1NoGapZeroesEach",
                       "1",
                       {{10, 1}, {11, 255}, {12, 3}, {13, 255}},
                       4,
                       {{10, 1}, {11, 0}, {12, 3}, {13, 0}},
                       Header(2, 4, 4) + "//// Fill power out entries with zero\r\n"
                                         "//// Fill power out entries with zero\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"Version2NoGapKeepsAll",
                       "2",
                       {{10, 1}, {11, 2, true}, {12, 3}, {13, 4, true}},
                       4,
                       {{10, 1}, {11, 2}, {12, 3}, {13, 4}},
                       Header(2, 4, 4),
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropEachAdjacentDropsOnlyTheLater",
                       "1",
                       {{10, 1}, {11, 2}, {12, 255}, {13, 255}, {14, 5}, {15, 6}},
                       4,
                       {{11, 1}, {12, 2}, {13, 255}, {14, 5}, {15, 6}},
                       Header(2, 6, 4) + "//// Discard power out entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropEachApart",
                       "1",
                       {{10, 1}, {11, 255}, {12, 3}, {13, 255}, {14, 5}},
                       3,
                       {{12, 1}, {13, 3}, {14, 5}},
                       Header(2, 5, 3) + "//// Discard power out entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropEachPowerOutFirst",
                       "1",
                       {{10, 255}, {11, 2}, {12, 3}, {13, 255}, {14, 5}},
                       3,
                       {{12, 2}, {13, 3}, {14, 5}},
                       Header(2, 5, 3) + "//// Discard power out entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropEachNeverDropsARealHour",
                       "1",
                       {{10, 255}, {11, 2}, {12, 255}, {13, 4}, {14, 255}},
                       2,
                       {{13, 2}, {14, 4}},
                       Header(3, 5, 2) + "//// Discard power out entries\r\n",
                       "3 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropEachVersion2ChangesNothing",
                       "2",
                       {{10, 1}, {11, 2}, {12, 3, true}, {13, 4, true}, {14, 5}, {15, 6}},
                       4,
                       {{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 5}, {15, 6}},
                       Header(2, 6, 4) + "//// Discard power out entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"MergeEach",
                       "1",
                       {{8, 1}, {9, 2}, {10, 255}, {11, 4}, {12, 5}, {13, 6}, {14, 255}, {15, 8}},
                       4,
                       {{12, 1}, {13, 6}, {14, 5}, {15, 14}},
                       Header(2, 8, 4) + "//// Sum adjacent entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"MergeEachAdjacentAddsNoPowerOutMark",
                       "1",
                       {{10, 1}, {11, 2}, {12, 255}, {13, 255}, {14, 5}, {15, 6}},
                       2,
                       {{12, 1}, {13, 2}, {14, 5}, {15, 6}},
                       Header(2, 6, 2) + "//// Sum adjacent entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"MergeEachPowerOutLastDropsItsSum",
                       "1",
                       {{10, 1}, {11, 255}, {12, 3}, {13, 4}, {14, 255}},
                       1,
                       {{14, 4}},
                       Header(2, 5, 1) + "//// Sum adjacent entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropLastThenMergeEach",
                       "1",
                       {{9, 1}, {10, 2}, {11, 255}, {12, 4}, {13, 5}, {14, 255}},
                       3,
                       {{12, 1}, {13, 6}, {14, 5}},
                       Header(2, 6, 3) + "//// Sum adjacent entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropLastThenMergeEachAdjacentAddsNoPowerOutMark",
                       "1",
                       {{8, 1}, {9, 2}, {10, 255}, {11, 255}, {12, 5}, {13, 255}},
                       1,
                       {{11, 1}, {12, 2}, {13, 5}},
                       Header(3, 6, 1) + "//// Sum adjacent entries\r\n",
                       "3 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"DropLastOnlyInVersion2",
                       "2",
                       {{10, 1}, {11, 2, true}, {12, 3}, {13, 255, true}},
                       1,
                       {{11, 1}, {12, 2}, {13, 3}},
                       Header(2, 4, 1) + "//// Sum adjacent entries\r\n",
                       "2 " + kCorrected,
                       "",
                       ""},
        CorrectionCase{"GapTooLargeLeavesOutagesAlone",
                       "1",
                       {{10, 5}, {11, 255}, {12, 7}, {13, 255}},
                       kNeverDumped,
                       {{10, 5}, {11, 255}, {12, 7}, {13, 255}},
                       Header(2, 4, kNeverDumped) + "!!!! Gap Too Large !!!!\r\n",
                       "2 " + kCorrected,
                       "TIME GAP",
                       kGap}),
    [](const auto& info) { return std::string(info.param.name); });

// Belongs to rows with exactly two outages; rows with three carry the ">2" line instead, because a
// different repair applies.
const std::string kTwoLong = "!!!! 2 Long Power Outages !!!!\r\n";

// These differences fit no short pattern, so the result is a best guess reported as a serious
// error. With two outages the hours between them are centred: in CentreZeroPadded five extra hours
// split into 3 and 2, and with the outage hours themselves that makes 4 and 3 zeros around the 4.
// In CentreCut five hours go, the 255 and 3 at the first outage and 7, 8 and 9 before the second.
// With three outages only the hours after the last one keep their counts. An excess of 1 with two
// outages, or 4 with three, gives no overlap verdict, while 5 with two does.
INSTANTIATE_TEST_SUITE_P(
    LongOutages, CorrectionCaseTest,
    ::testing::Values(
        CorrectionCase{"CentreZeroPadded",
                       "1",
                       {{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}},
                       11,
                       {{5, 1},
                        {6, 2},
                        {7, 0},
                        {8, 0},
                        {9, 0},
                        {10, 0},
                        {11, 4},
                        {12, 0},
                        {13, 0},
                        {14, 0},
                        {15, 6}},
                       Header(2, 6, 11) + kTwoLong + "!!!! Centered and Zero-padded !!!!\r\n",
                       "2 " + kNotCorrected,
                       "TIME GAP",
                       kSerious + kGap},
        CorrectionCase{"CentrePowerOutAtZeroIsNotFirst",
                       "1",
                       {{10, 255}, {11, 2}, {12, 3}, {13, 255}, {14, 5}},
                       8,
                       {{7, 0}, {8, 2}, {9, 3}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 5}},
                       Header(2, 5, 8) + kTwoLong + "!!!! Centered and Zero-padded !!!!\r\n",
                       "2 " + kNotCorrected,
                       "TIME GAP",
                       kSerious + kGap},
        CorrectionCase{"CentreCut",
                       "1",
                       {{6, 1},
                        {7, 255},
                        {8, 3},
                        {9, 4},
                        {10, 5},
                        {11, 6},
                        {12, 7},
                        {13, 8},
                        {14, 9},
                        {15, 255},
                        {16, 11}},
                       6,
                       {{11, 1}, {12, 4}, {13, 5}, {14, 6}, {15, 0}, {16, 11}},
                       Header(2, 11, 6) + kTwoLong + "!!!! Centered and Cut !!!!\r\n",
                       "2 " + kNotCorrected,
                       "TIME OVERLAP",
                       kSerious + kOverlap},
        CorrectionCase{"CentreCutOneHour",
                       "1",
                       {{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 5}, {15, 255}, {16, 7}},
                       6,
                       {{11, 1}, {12, 2}, {13, 0}, {14, 4}, {15, 0}, {16, 7}},
                       Header(2, 7, 6) + kTwoLong + "!!!! Centered and Cut !!!!\r\n",
                       "2 " + kNotCorrected,
                       "",
                       kSerious},
        CorrectionCase{"CentreFarOverlapWritesNothing",
                       "1",
                       {{10, 255}, {11, 2}, {12, 3}, {13, 255}},
                       -10,
                       {},
                       Header(2, 4, -10) + kTwoLong + "!!!! Centered and Cut !!!!\r\n",
                       "2 " + kNotCorrected,
                       "TIME OVERLAP",
                       kSerious + kOverlap},
        CorrectionCase{
            "KeepCountsFromLastOutageCut",
            "1",
            {{9, 1}, {10, 255}, {11, 3}, {12, 255}, {13, 5}, {14, 255}, {15, 7}, {16, 8}},
            4,
            {{13, 0}, {14, 0}, {15, 7}, {16, 8}},
            Header(3, 8, 4) + "!!!! >2 Long Power Outages !!!!\r\n",
            "3 " + kNotCorrected,
            "",
            kSerious},
        CorrectionCase{"KeepCountsFromLastOutagePadded",
                       "1",
                       {{10, 255}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}},
                       8,
                       {{8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 6}},
                       Header(3, 6, 8) + "!!!! >2 Long Power Outages !!!!\r\n",
                       "3 " + kNotCorrected,
                       "TIME GAP",
                       kSerious + kGap},
        CorrectionCase{"KeepCountsFromLastOutageFarOverlapWritesNothing",
                       "1",
                       {{10, 255}, {11, 255}, {12, 255}},
                       -100,
                       {},
                       Header(3, 3, -100) + "!!!! >2 Long Power Outages !!!!\r\n",
                       "3 " + kNotCorrected,
                       "TIME OVERLAP",
                       kSerious + kOverlap}),
    [](const auto& info) { return std::string(info.param.name); });

// On the 31st of December of a leap year the entries bear day 365, one past the length of the
// year before. Every label stays in the year it lies in: hours filled before the counted ones
// fall on the same day 365, not on 1 January.
struct PlaceOnlyCase {
    // Becomes part of the GoogleTest test name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    // Every hour names its day here, unlike in the tables above, because the day is what the test
    // is about.
    std::vector<Hour> dumped;
    std::int64_t slots;
    std::vector<Hour> lines;
};

// A separate fixture, since these rows need another current day and have no expected reports.
class PlaceOnlyMoveTest : public ::testing::TestWithParam<PlaceOnlyCase> {};

// Days count from 0 here, which is why 31 December 2024 is day 365 and not 366. The output
// comparison covers the day of each line, so a label wrapped to another day fails even if its hour
// and count are right.
TEST_P(PlaceOnlyMoveTest, KeepsTheLabelsOfDay365) {
    const PlaceOnlyCase& row = GetParam();
    const DumpCorrection result =
        CorrectDumpText(test::DumpText(row.dumped), "1", 'a', row.slots, Today{2024, 365});
    ASSERT_EQ(result.status, DumpStatus::Corrected);
    EXPECT_EQ(result.output, test::kDumpHead + test::HoursText(row.lines));
}

// Both rows have a gap of two hours, so labels must be made for hours that the dump didn't hold.
// Without an outage, version 1 puts the zeros first, at 18 and 19, and the counted hours keep
// their labels. With the outage at 21, the 5 moves back from 20 to 18, and 19 to 21 become zero,
// the last of these replacing the 255.
INSTANTIATE_TEST_SUITE_P(
    LeapYearEnd, PlaceOnlyMoveTest,
    ::testing::Values(
        PlaceOnlyCase{
            "LeadingZeroFill",
            {{20, 5, false, 365}, {21, 6, false, 365}},
            4,
            {{18, 0, false, 365}, {19, 0, false, 365}, {20, 5, false, 365}, {21, 6, false, 365}}},
        PlaceOnlyCase{"PadBefore",
                      {{20, 5, false, 365}, {21, 255, false, 365}, {22, 7, false, 365}},
                      5,
                      {{18, 5, false, 365},
                       {19, 0, false, 365},
                       {20, 0, false, 365},
                       {21, 0, false, 365},
                       {22, 7, false, 365}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex
