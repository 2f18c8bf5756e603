/*
 * Runs whole dump texts through the correction and compares the file text, report, summary and
 * verdict that come back together in one DumpCorrection. The slot count says how many hours the
 * dumped entries must fit, and the tests vary it against the number of entries, with and without a
 * power-out entry. In the corrected cases the newest hour keeps its label, and the older ones are
 * filled, shifted, merged or cut to end there. A dump that is not corrected yields only the head
 * of its text, and a format error adds an error message.
 */
#include "counts/dump_correction.h"
#include "counts/output_lines.h"
#include "dump_text.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::DumpText;
using test::kDumpHead;

// Mid-2006: labels past day 180 lie in 2005.
constexpr Today kToday{2006, 180};

// Under version "1" a count of 255 is the power-out mark, so the tests make an outage by writing
// 255 as a count.
DumpCorrection CorrectUnitA(const std::string& text, std::int64_t slots) {
    return CorrectDumpText(text, "1", 'a', slots, kToday);
}

// 6 slots less 4 entries leave 2 hours to fill. Without an outage to place them at, they go before
// the oldest entry, at 08:00 and 09:00, and the dumped hours keep their labels.
TEST(CorrectionExample, GapWithoutOutageIsFilledWithZeroHoursBefore) {
    const DumpCorrection result = CorrectUnitA(DumpText({{10, 5}, {11, 6}, {12, 7}, {13, 8}}), 6);
    EXPECT_EQ(result.status, DumpStatus::Corrected);
    EXPECT_EQ(result.report, "\r\n//// No power outage, 4 entries dumped, 6 slots to fit\r\n"
                             "//// Fill the gap with zero\r\n");
    EXPECT_EQ(result.output, kDumpHead + "100\t08:00\t000\r\n"
                                         "100\t09:00\t000\r\n"
                                         "100\t10:00\t005\r\n"
                                         "100\t11:00\t006\r\n"
                                         "100\t12:00\t007\r\n"
                                         "100\t13:00\t008\r\n");
    EXPECT_EQ(result.summary, "0 Power Outages(corrected)");
    // The gap shows in the verdict and error text, while the summary stays at Information
    // severity.
    EXPECT_EQ(result.summarySeverity, Severity::Information);
    EXPECT_EQ(result.verdictItem, "TIME GAP");
    EXPECT_EQ(result.verdictText, "a: TIME GAP\r\n");
    EXPECT_EQ(result.errorText, "a: TIME GAP\r\n");
    EXPECT_EQ(result.powerOuts, 0);
}

// The 7 - 4 = 3 missing hours are placed at the outage. Hours before it move back by 3, so 10:00
// becomes 07:00; zeros take 09:00 to 11:00, and the 255 at 12:00 becomes 0.
TEST(CorrectionExample, OneOutageWithGapPadsZeroHoursBeforeThePowerOutHour) {
    const DumpCorrection result = CorrectUnitA(DumpText({{10, 5}, {11, 6}, {12, 255}, {13, 8}}), 7);
    EXPECT_EQ(result.report, "\r\n//// 1 power outages, 4 entries dumped, 7 slots to fit\r\n"
                             "//// Pad Zeroes in Gap Entries\r\n");
    EXPECT_EQ(result.output, kDumpHead + "100\t07:00\t005\r\n"
                                         "100\t08:00\t006\r\n"
                                         "100\t09:00\t000\r\n"
                                         "100\t10:00\t000\r\n"
                                         "100\t11:00\t000\r\n"
                                         "100\t12:00\t000\r\n"
                                         "100\t13:00\t008\r\n");
    EXPECT_EQ(result.summary, "1 Power Outages(corrected)");
    EXPECT_EQ(result.verdictItem, "TIME GAP");
    EXPECT_EQ(result.errorText, "a: TIME GAP\r\n");
    EXPECT_EQ(result.powerOuts, 1);
}

// With 5 - 3 = 2 entries too many, the power-out entry goes and its neighbours become one hour, 6
// + 8 = 14 at 13:00. The 5 moves from 10:00 to 12:00.
TEST(CorrectionExample, OneOutageWithTwoSurplusEntriesMergesAroundIt) {
    const DumpCorrection result =
        CorrectUnitA(DumpText({{10, 5}, {11, 6}, {12, 255}, {13, 8}, {14, 9}}), 3);
    EXPECT_EQ(result.report, "\r\n//// 1 power outages, 5 entries dumped, 3 slots to fit\r\n"
                             "//// Discard power out entry, sum 2 adjacent entries\r\n");
    EXPECT_EQ(result.output, kDumpHead + "100\t12:00\t005\r\n"
                                         "100\t13:00\t014\r\n"
                                         "100\t14:00\t009\r\n");
    EXPECT_EQ(result.summary, "1 Power Outages(corrected)");
    // The outage accounts for the whole surplus, so there is no overlap verdict, unlike the same
    // surplus without an outage.
    EXPECT_EQ(result.verdictItem, "");
    EXPECT_EQ(result.verdictText, "");
    EXPECT_EQ(result.errorText, "");
    EXPECT_EQ(result.powerOuts, 1);
}

// The 4 - 2 = 2 surplus entries are cut from the old end, and the remaining hours keep their
// labels.
TEST(CorrectionExample, OverlapWithoutOutageDropsTheOldestEntries) {
    const DumpCorrection result = CorrectUnitA(DumpText({{10, 5}, {11, 6}, {12, 7}, {13, 8}}), 2);
    EXPECT_EQ(result.report, "\r\n//// No power outage, 4 entries dumped, 2 slots to fit\r\n"
                             "//// Discard the overlap entries\r\n");
    EXPECT_EQ(result.output, kDumpHead + "100\t12:00\t007\r\n"
                                         "100\t13:00\t008\r\n");
    EXPECT_EQ(result.summary, "0 Power Outages(corrected)");
    EXPECT_EQ(result.verdictItem, "TIME OVERLAP");
    EXPECT_EQ(result.verdictText, "a: TIME OVERLAP\r\n");
    EXPECT_EQ(result.errorText, "a: TIME OVERLAP\r\n");
}

// Three digits are a minimum width for the count, so 1234 must not be cut to fit.
TEST(OutputLine, PadsDayHourAndCountAndWritesLargeCountsInFull) {
    EXPECT_EQ(HourLine({5, 7, 42, false}), "005\t07:00\t042\r\n");
    EXPECT_EQ(HourLine({100, 13, 1234, false}), "100\t13:00\t1234\r\n");
}

// 256 is above the version "1" limit. The valid 10:00 line before it is not written either, so a
// partly read dump never reaches the file.
TEST(DumpRejection, FormatErrorKeepsOnlyTheHeadAndReportsNothingElse) {
    const DumpCorrection result = CorrectUnitA(DumpText({{10, 5}, {11, 256}}), 2);
    EXPECT_EQ(result.status, DumpStatus::Rejected);
    EXPECT_EQ(result.output, kDumpHead);
    EXPECT_EQ(result.errorText, "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n");
    EXPECT_EQ(result.report, "");
    EXPECT_EQ(result.summary, "");
    EXPECT_EQ(result.verdictItem, "");
    EXPECT_EQ(result.powerOuts, 0);
}

// Both entry lines are well formed, so the version alone causes the rejection.
TEST(DumpRejection, UnknownVersionIsAFormatError) {
    const DumpCorrection result =
        CorrectDumpText(DumpText({{10, 5}, {11, 6}}), "3", 'a', 2, kToday);
    EXPECT_EQ(result.status, DumpStatus::Rejected);
    EXPECT_EQ(result.output, kDumpHead);
    EXPECT_EQ(result.errorText, "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n");
}

// The text has 22 characters. Its first 17 are still returned, but unlike a format error it sets
// no error text.
TEST(DumpRejection, TooShortTextIsLeftWithoutAnyMessage) {
    const DumpCorrection result = CorrectUnitA("0123456789abcdefghijkl", 5);
    EXPECT_EQ(result.status, DumpStatus::TooShort);
    EXPECT_EQ(result.output, "0123456789abcdefg");
    EXPECT_EQ(result.errorText, "");
    EXPECT_EQ(result.summary, "");
    EXPECT_EQ(result.powerOuts, 0);
}

} // namespace
} // namespace valdex
