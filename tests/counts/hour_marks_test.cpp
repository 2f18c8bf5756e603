#include "counts/dump_correction.h"
#include "dump_text.h"

#include <gtest/gtest.h>

namespace valdex {

// Found by argument lookup, so it lives beside WrittenHour.
static void PrintTo(const WrittenHour& hour, std::ostream* out) {
    *out << hour.day << ' ' << hour.hour << ' ' << hour.count << (hour.marks.zeroFilled ? " Z" : "")
         << (hour.marks.merged ? " M" : "") << (hour.marks.gapFilled ? " G" : "")
         << (hour.marks.outage ? " O" : "");
}

namespace {

using test::Hour;

// Mid-2006: labels past day 180 lie in 2005.
constexpr Today kToday{2006, 180};
constexpr std::int64_t kNeverDumped = 315576;

constexpr HourMarks kZero{.zeroFilled = true};
constexpr HourMarks kMerged{.merged = true};
constexpr HourMarks kGap{.gapFilled = true};
constexpr HourMarks kOutage{.outage = true};
constexpr HourMarks kZeroOutage{.zeroFilled = true, .outage = true};
constexpr HourMarks kMergedOutage{.merged = true, .outage = true};

// The version "1" power-out mark, which the file keeps where the correction left the entry.
constexpr int kMark = 255;

// One written hour on day 100, what it went through, and the count it holds; its file line
// shows lineCount instead when that is given.
struct MarkedHour {
    int hour = 0;
    int count = 0;
    HourMarks marks{};
    int lineCount = -1;
};

struct MarksCase {
    const char* name;
    const char* version;
    std::vector<Hour> dumped;
    std::int64_t slots;
    std::vector<MarkedHour> written; // the expected lines after the head, in file order
};

void PrintTo(const MarksCase& row, std::ostream* out) {
    *out << row.name;
}

class HourMarksTest : public ::testing::TestWithParam<MarksCase> {};

// The file gets the expected lines, and the written hours list the same hours, in the same
// order, with their marks and counts.
TEST_P(HourMarksTest, MarksEachWrittenHour) {
    const MarksCase& row = GetParam();
    std::vector<Hour> lines;
    std::vector<WrittenHour> hours;
    for (const MarkedHour& expected : row.written) {
        lines.push_back(
            {expected.hour, expected.lineCount < 0 ? expected.count : expected.lineCount});
        hours.push_back({100, expected.hour, expected.count, expected.marks});
    }
    const DumpCorrection result =
        CorrectDumpText(test::DumpText(row.dumped), row.version, 'a', row.slots, kToday);
    ASSERT_EQ(result.status, DumpStatus::Corrected);
    EXPECT_EQ(result.output, test::kDumpHead + test::HoursText(lines));
    EXPECT_EQ(result.hours, hours);
}

INSTANTIATE_TEST_SUITE_P(
    NoOutage, HourMarksTest,
    ::testing::Values(
        MarksCase{"OverlapCutLeavesHoursUnmarked",
                  "1",
                  {{10, 5}, {11, 6}, {12, 7}, {13, 8}},
                  2,
                  {{12, 7}, {13, 8}}},
        MarksCase{"GapFilledBefore",
                  "1",
                  {{10, 5}, {11, 6}, {12, 7}},
                  5,
                  {{8, 0, kGap}, {9, 0, kGap}, {10, 5}, {11, 6}, {12, 7}}},
        MarksCase{"GapFilledAfter",
                  "2",
                  {{10, 5}, {11, 6}},
                  4,
                  {{8, 5}, {9, 6}, {10, 0, kGap}, {11, 0, kGap}}},
        MarksCase{
            "GapTooLargeIsNotFilled", "1", {{10, 5}, {11, 6}}, kNeverDumped, {{10, 5}, {11, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each outage the written hours reach leaves one outage hour: the power-out entry's own, or the
// hour that took its place when it was dropped or merged.
INSTANTIATE_TEST_SUITE_P(
    OneOutage, HourMarksTest,
    ::testing::Values(
        // A unit's first collection: nothing is repaired, and the power-out entry stands as
        // dumped. Its 255 is the mark, no count: the file keeps it, the hour counts 0.
        MarksCase{"GapTooLargeKeepsTheMarkAsNoCount",
                  "1",
                  {{6, 5}, {7, 255}, {8, 9}},
                  kNeverDumped,
                  {{6, 5}, {7, 0, kOutage, kMark}, {8, 9}}},
        // A second-format power-out entry carries its count beside the mark.
        MarksCase{"GapTooLargeVersion2KeepsTheCount",
                  "2",
                  {{6, 5}, {7, 17, true}},
                  kNeverDumped,
                  {{6, 5}, {7, 17, kOutage}}},
        MarksCase{"Version1PowerOutZeroed",
                  "1",
                  {{10, 5}, {11, 255}, {12, 7}},
                  3,
                  {{10, 5}, {11, 0, kZeroOutage}, {12, 7}}},
        // A second-format power-out hour keeps its count: nothing was done to it.
        MarksCase{"Version2PowerOutKept",
                  "2",
                  {{10, 5}, {11, 17, true}, {12, 7}},
                  3,
                  {{10, 5}, {11, 17, kOutage}, {12, 7}}},
        // The hour before the outage moves onto the power-out entry's hour.
        MarksCase{"Dropped",
                  "1",
                  {{10, 5}, {11, 6}, {12, 255}, {13, 8}},
                  3,
                  {{11, 5}, {12, 6, kOutage}, {13, 8}}},
        MarksCase{"DroppedWithPartialHour",
                  "1",
                  {{10, 5}, {11, 6}, {12, 7}, {13, 255}},
                  2,
                  {{12, 5}, {13, 6, kOutage}}},
        MarksCase{"Merged",
                  "1",
                  {{10, 5}, {11, 6}, {12, 255}, {13, 8}, {14, 9}},
                  3,
                  {{12, 5}, {13, 14, kMergedOutage}, {14, 9}}},
        MarksCase{"MergedAndOverlapCut",
                  "1",
                  {{10, 5}, {11, 6}, {12, 255}, {13, 8}, {14, 9}, {15, 10}},
                  3,
                  {{13, 14, kMergedOutage}, {14, 9}, {15, 10}}},
        // No hour before the outage: nothing is added, the hour after it keeps its own count.
        // The outage lies in the overlap the previous collection took.
        MarksCase{"PowerOutFirstMergesNothing",
                  "1",
                  {{10, 255}, {11, 6}, {12, 7}, {13, 8}},
                  2,
                  {{12, 7}, {13, 8}}},
        // Collected again at once: every hour is overlap, the outage's too.
        MarksCase{"CollectedAgainAtOnceWritesNoOutage", "1", {{6, 5}, {7, 255}, {8, 9}}, 0, {}},
        // The zeros before the power-out hour fill the gap; the power-out hour itself is zeroed.
        MarksCase{"PaddedBefore",
                  "1",
                  {{10, 5}, {11, 6}, {12, 255}, {13, 8}},
                  7,
                  {{7, 5},
                   {8, 6},
                   {9, 0, kGap},
                   {10, 0, kGap},
                   {11, 0, kGap},
                   {12, 0, kZeroOutage},
                   {13, 8}}},
        MarksCase{"PaddedBeforePowerOutFirst",
                  "1",
                  {{10, 255}, {11, 6}},
                  4,
                  {{8, 0, kGap}, {9, 0, kGap}, {10, 0, kZeroOutage}, {11, 6}}},
        // The zeros after the power-out entry are copies of it, filled hours, no outages.
        MarksCase{"PaddedAfter",
                  "2",
                  {{10, 5}, {11, 17, true}, {12, 8}},
                  5,
                  {{8, 5}, {9, 17, kOutage}, {10, 0, kGap}, {11, 0, kGap}, {12, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShortOutages, HourMarksTest,
    ::testing::Values(
        MarksCase{"Version1EachZeroed",
                  "1",
                  {{10, 1}, {11, 255}, {12, 3}, {13, 255}},
                  4,
                  {{10, 1}, {11, 0, kZeroOutage}, {12, 3}, {13, 0, kZeroOutage}}},
        MarksCase{"EachDropped",
                  "1",
                  {{10, 1}, {11, 255}, {12, 3}, {13, 255}, {14, 5}},
                  3,
                  {{12, 1, kOutage}, {13, 3, kOutage}, {14, 5}}},
        // Of two adjacent power-out entries only the later is dropped: the earlier moves onto
        // its hour with the mark in its line, which counts 0.
        MarksCase{"AdjacentOutagesDropOnlyTheLater",
                  "1",
                  {{10, 1}, {11, 2}, {12, 255}, {13, 255}, {14, 5}},
                  3,
                  {{11, 1}, {12, 2}, {13, 0, kOutage, kMark}, {14, 5}}},
        MarksCase{"EachMerged",
                  "1",
                  {{8, 1}, {9, 2}, {10, 255}, {11, 4}, {12, 5}, {13, 6}, {14, 255}, {15, 8}},
                  4,
                  {{12, 1}, {13, 6, kMergedOutage}, {14, 5}, {15, 14, kMergedOutage}}},
        // Of two adjacent outages the hour after them still takes the merge, though the hour
        // before is the other power-out entry and adds nothing.
        MarksCase{"AdjacentOutagesMerged",
                  "1",
                  {{10, 1}, {11, 2}, {12, 255}, {13, 255}, {14, 5}, {15, 6}},
                  2,
                  {{12, 1}, {13, 2}, {14, 5, kMergedOutage}, {15, 6}}},
        MarksCase{"LastDroppedThenEachMerged",
                  "1",
                  {{9, 1}, {10, 2}, {11, 255}, {12, 4}, {13, 5}, {14, 255}},
                  3,
                  {{12, 1}, {13, 6, kMergedOutage}, {14, 5, kOutage}}},
        MarksCase{"Version2LastDroppedNothingMerged",
                  "2",
                  {{10, 1}, {11, 2, true}, {12, 3}, {13, 255, true}},
                  1,
                  {{11, 1}, {12, 2, kOutage}, {13, 3, kOutage}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Long outages: every power-out count is zeroed, then counts move without their labels and take
// their marks along. Each zero stretch of a centred dump opens with its power-out hour; the rest
// of it is the gap.
INSTANTIATE_TEST_SUITE_P(
    LongOutages, HourMarksTest,
    ::testing::Values(
        MarksCase{"CentredZeroPadded",
                  "1",
                  {{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}},
                  11,
                  {{5, 1},
                   {6, 2},
                   {7, 0, kZeroOutage},
                   {8, 0, kGap},
                   {9, 0, kGap},
                   {10, 0, kGap},
                   {11, 4},
                   {12, 0, kZeroOutage},
                   {13, 0, kGap},
                   {14, 0, kGap},
                   {15, 6}}},
        MarksCase{"CentredVersion2CountsZeroed",
                  "2",
                  {{10, 1}, {11, 9, true}, {12, 3}, {13, 9, true}, {14, 5}},
                  7,
                  {{8, 1},
                   {9, 0, kZeroOutage},
                   {10, 0, kGap},
                   {11, 3},
                   {12, 0, kZeroOutage},
                   {13, 0, kGap},
                   {14, 5}}},
        // The power-out entry at position 0 stays in place; the other opens one zero stretch.
        MarksCase{"CentredPowerOutAtZero",
                  "1",
                  {{10, 255}, {11, 2}, {12, 3}, {13, 255}, {14, 5}},
                  8,
                  {{7, 0, kZeroOutage},
                   {8, 2},
                   {9, 3},
                   {10, 0, kZeroOutage},
                   {11, 0, kGap},
                   {12, 0, kGap},
                   {13, 0, kGap},
                   {14, 5}}},
        // The first power-out count is overwritten by a real one; the second moves with its mark.
        MarksCase{"CentredCut",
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
                  {{11, 1}, {12, 4}, {13, 5}, {14, 6}, {15, 0, kZeroOutage}, {16, 11}}},
        MarksCase{"CentredCutOneHour",
                  "1",
                  {{10, 1}, {11, 2}, {12, 255}, {13, 4}, {14, 5}, {15, 255}, {16, 7}},
                  6,
                  {{11, 1}, {12, 2}, {13, 0, kZeroOutage}, {14, 4}, {15, 0, kZeroOutage}, {16, 7}}},
        // Hours before the last outage lose their counts; the tail keeps the last power-out hour,
        // the only outage left an hour to stand in.
        MarksCase{"TailKeptCut",
                  "1",
                  {{9, 1}, {10, 255}, {11, 3}, {12, 255}, {13, 5}, {14, 255}, {15, 7}, {16, 8}},
                  4,
                  {{13, 0, kZero}, {14, 0, kZeroOutage}, {15, 7}, {16, 8}}},
        // The places the tail moved away from are the gap's hours.
        MarksCase{"TailKeptPadded",
                  "1",
                  {{10, 255}, {11, 2}, {12, 255}, {13, 4}, {14, 255}, {15, 6}},
                  8,
                  {{8, 0, kZero},
                   {9, 0, kZero},
                   {10, 0, kZero},
                   {11, 0, kZero},
                   {12, 0, kGap},
                   {13, 0, kGap},
                   {14, 0, kZeroOutage},
                   {15, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HourMarks, UncorrectedDumpHasNoHours) {
    const std::string rejected = test::DumpText({{10, 5}, {11, 256}});
    EXPECT_EQ(CorrectDumpText(rejected, "1", 'a', 2, kToday).hours, std::vector<WrittenHour>{});
    const std::string unknownVersion = test::DumpText({{10, 5}, {11, 6}});
    EXPECT_EQ(CorrectDumpText(unknownVersion, "3", 'a', 2, kToday).hours,
              std::vector<WrittenHour>{});
    EXPECT_EQ(CorrectDumpText("0123456789abcdefghijkl", "1", 'a', 5, kToday).hours,
              std::vector<WrittenHour>{});
}

} // namespace
} // namespace valdex
