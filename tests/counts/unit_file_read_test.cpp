// Reading unit files back: corrected and raw files of both line formats, line ends, and the
// first bad line named by its number.
#include "counts/dump_correction.h"
#include "counts/unit_file_read.h"
#include "dump_text.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::DumpText;
using test::kDumpHead;
using test::kDumpTail;

struct GoodFile {
    const char* name;
    std::string text;
    std::vector<FileHour> hours;
};

void PrintTo(const GoodFile& file, std::ostream* out) {
    *out << file.name;
}

class UnitFileReadTest : public ::testing::TestWithParam<GoodFile> {};

TEST_P(UnitFileReadTest, ReadsEveryHourLineWithItsLineNumber) {
    const UnitFileHours read = ReadUnitFileHours(GetParam().text);
    ASSERT_TRUE(read.ok) << "line " << read.line << ": " << read.reason;
    EXPECT_EQ(read.hours, GetParam().hours);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnitFileReadTest,
    ::testing::Values(
        GoodFile{"Corrected",
                 kDumpHead + "005\t07:00\t042\r\n005\t08:00\t1234\r\n",
                 {{2, 5, 7, 42}, {3, 5, 8, 1234}}},
        GoodFile{"TwoLineHead",
                 "D\r\nUNIT a H=002\r\n364\t23:00\t000\r\n000\t00:00\t009\r\n",
                 {{3, 364, 23, 0}, {4, 0, 0, 9}}},
        GoodFile{"HeadOnly", kDumpHead, {}}, GoodFile{"ShorterThanHead", "D\r\nUNIT a", {}},
        GoodFile{"Empty", "", {}},
        // Raw files keep what the unit sent: version 1's power-out count, version 2's mark.
        GoodFile{"RawVersionOne",
                 kDumpHead + "100\t13:00\t255\r\n100\t14:00\t007\r\n" + kDumpTail,
                 {{2, 100, 13, 255}, {3, 100, 14, 7}}},
        GoodFile{"RawVersionTwoMark",
                 kDumpHead + "017\t08:00\t017\tX\r\n017\t09:00\t003\r\n" + kDumpTail,
                 {{2, 17, 8, 17}, {3, 17, 9, 3}}},
        GoodFile{"RawWithoutHours", kDumpHead + kDumpTail, {}},
        GoodFile{"RawShorterThanHeadAndTail", "D\r\nUNIT a H=0>", {}},
        GoodFile{"BlankLinesIndentAndBareLineFeeds",
                 kDumpHead + "\n005\t07:00\t042\n\n  005\t08\t001\n",
                 {{3, 5, 7, 42}, {5, 5, 8, 1}}},
        GoodFile{"BareCarriageReturns",
                 kDumpHead + "005\t07:00\t042\r005\t08:00\t043\r",
                 {{2, 5, 7, 42}, {3, 5, 8, 43}}},
        GoodFile{"LastLineWithoutLineEnd", kDumpHead + "005\t07:00\t042", {{2, 5, 7, 42}}}),
    [](const ::testing::TestParamInfo<GoodFile>& info) { return info.param.name; });

struct BadFile {
    const char* name;
    std::string text;
    int line;
    const char* reasonWords;
};

void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.name;
}

class UnitFileRefusedTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(UnitFileRefusedTest, NamesTheFirstBadLineAndGivesNoHours) {
    const UnitFileHours read = ReadUnitFileHours(GetParam().text);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.line, GetParam().line);
    EXPECT_NE(read.reason.find(GetParam().reasonWords), std::string::npos) << read.reason;
    EXPECT_TRUE(read.hours.empty());
}

const std::string kGoodLine = "005\t07:00\t042\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UnitFileRefusedTest,
    ::testing::Values(
        BadFile{"Hour24", kDumpHead + kGoodLine + "005\t24:00\t001\r\n", 3, "hour"},
        BadFile{"HourOfThreeDigits", kDumpHead + "005\t123\t001\r\n", 2, "hour"},
        BadFile{"ControlByteInHour", kDumpHead + "005\t07\x01\t001\r\n", 2, "hour"},
        BadFile{"Day366", kDumpHead + "366\t07:00\t001\r\n", 2, "day"},
        BadFile{"NegativeDay", kDumpHead + "-01\t07:00\t001\r\n", 2, "day"},
        BadFile{"CountNotANumber", kDumpHead + kGoodLine + kGoodLine + "005\t07:00\tabc\r\n", 4,
                "count"},
        BadFile{"NoiseAfterCount", kDumpHead + "005\t07:00\t042x\r\n", 2, "count"},
        BadFile{"CountTooLong", kDumpHead + "005\t07:00\t1234567890\r\n", 2, "9 digits"},
        BadFile{"MissingCount", kDumpHead + "005\t07:00\r\n", 2, "not an hour line"},
        BadFile{"TextInsteadOfHours", kDumpHead + "garbage\r\n", 2, "not an hour line"},
        // Without the prompt at its end, a file has no tail to leave out.
        BadFile{"TailWithoutPrompt", kDumpHead + kGoodLine + "END", 3, "not an hour line"},
        BadFile{"BadLineInRawFile", kDumpHead + kGoodLine + "00x\t07:00\t001\r\n" + kDumpTail, 3,
                "day"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// What the collector writes after correcting a dump reads back as the hours it wrote.
TEST(UnitFileRoundTripTest, CorrectedOutputReadsBackAsItsWrittenHours) {
    const std::string dumps[] = {
        DumpText({{10, 5}, {11, 6}, {12, 255}, {13, 8}, {14, 9}}),
        DumpText({{22, 1}, {23, 2}, {0, 3, false, 101}, {1, 4, false, 101}}),
    };
    for (const std::string& dump : dumps) {
        const DumpCorrection corrected = CorrectDumpText(dump, "1", 'a', 6, Today{2006, 180});
        ASSERT_EQ(corrected.status, DumpStatus::Corrected);
        const UnitFileHours read = ReadUnitFileHours(corrected.output);
        ASSERT_TRUE(read.ok) << "line " << read.line << ": " << read.reason;
        ASSERT_FALSE(corrected.hours.empty());
        ASSERT_EQ(read.hours.size(), corrected.hours.size());
        for (std::size_t index = 0; index < read.hours.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(read.hours[index].day, corrected.hours[index].day);
            EXPECT_EQ(read.hours[index].hour, corrected.hours[index].hour);
            EXPECT_EQ(read.hours[index].count, corrected.hours[index].count);
        }
    }
}

} // namespace
} // namespace valdex
