/*
 * Checks how a dump text is split into head, entry lines and tail, and how the lines become an
 * EntryList. ParseDump drops a head of 17 characters and a tail of 4 by position, then reads the
 * body under the rules of the box version. The outcome is one of Parsed, Rejected or TooShort, and
 * one bad line within the entry limit rejects the whole dump. A table covers single lines,
 * separate tests cover framing, limits and stray bytes, and a second table covers the AtoI number
 * reader.
 */
#include "config/atoi.h"
#include "counts/dump_parse.h"
#include "dump_text.h"

#include <climits>
#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::DumpText;
using test::kDumpHead;
using test::kDumpTail;

// The body is only what lies between head and tail; the test adds the framing. The version stays a
// string so that ParseBoxVersion is exercised too.
struct LineCase {
    const char* name;
    const char* version;
    std::string body;
    ParseStatus status;
    DumpEntry entry; // checked when parsed
};

// GoogleTest finds this by argument lookup and shows the case name when a row fails, rather than
// the bytes of the struct.
void PrintTo(const LineCase& row, std::ostream* out) {
    *out << row.name;
}

class DumpLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DumpLineTest, ReadsOneEntryLine) {
    const LineCase& row = GetParam();
    EntryList list;
    const ParseStatus status =
        ParseDump(kDumpHead + row.body + kDumpTail, ParseBoxVersion(row.version), list);
    ASSERT_EQ(status, row.status);
    // Rejected rows carry an empty entry, so there is nothing further to compare.
    if (status != ParseStatus::Parsed)
        return;
    ASSERT_EQ(list.dumped, 1);
    EXPECT_EQ(list.end, 1);
    EXPECT_EQ(list.at[0].day, row.entry.day);
    EXPECT_EQ(list.at[0].hour, row.entry.hour);
    EXPECT_EQ(list.at[0].count, row.entry.count);
    EXPECT_EQ(list.at[0].powerOut, row.entry.powerOut);
}

// Day runs to 365 and hour from 0 to 23. Version "1" takes counts up to 255, where 255 itself is
// the power-out mark, and accepts nothing after the count. Version "2" marks an outage with a
// capital X in a fourth field, so 255 has no special role there; its count is exactly three
// characters, which turns 1234 into 123 and refuses 17, and printable text after it is ignored.
// Noise in a field's digits rejects the line, but noise between the hour's two digits and the
// colon does not.
INSTANTIATE_TEST_SUITE_P(
    Lines, DumpLineTest,
    ::testing::Values(
        LineCase{"V1Count", "1", "005\t13:00\t042\r\n", ParseStatus::Parsed, {5, 13, 42, false}},
        LineCase{"V1PowerOut", "1", "005\t13:00\t255\r\n", ParseStatus::Parsed, {5, 13, 255, true}},
        LineCase{"V1CountAbove255", "1", "005\t13:00\t256\r\n", ParseStatus::Rejected, {}},
        LineCase{"V1BareHour", "1", "005\t07\t042\r\n", ParseStatus::Parsed, {5, 7, 42, false}},
        LineCase{"V1LfOnly", "1", "364\t23:00\t000\n", ParseStatus::Parsed, {364, 23, 0, false}},
        LineCase{"V2Mark", "2", "017\t08:00\t017\tX\r\n", ParseStatus::Parsed, {17, 8, 17, true}},
        LineCase{"V2NoMark", "2", "017\t08:00\t017\r\n", ParseStatus::Parsed, {17, 8, 17, false}},
        LineCase{"V2LowercaseMark",
                 "2",
                 "017\t08:00\t017\tx\r\n",
                 ParseStatus::Parsed,
                 {17, 8, 17, false}},
        LineCase{"V2CountAbove255",
                 "2",
                 "017\t08:00\t999\r\n",
                 ParseStatus::Parsed,
                 {17, 8, 999, false}},
        LineCase{"V2CountIsThreeCharacters",
                 "2",
                 "017\t08:00\t1234\r\n",
                 ParseStatus::Parsed,
                 {17, 8, 123, false}},
        LineCase{"Day365", "1", "365\t00:00\t001\r\n", ParseStatus::Parsed, {365, 0, 1, false}},
        LineCase{"Day366", "1", "366\t00:00\t001\r\n", ParseStatus::Rejected, {}},
        LineCase{"Hour24", "1", "100\t24:00\t001\r\n", ParseStatus::Rejected, {}},
        LineCase{"NegativeCount", "1", "100\t10:00\t-01\r\n", ParseStatus::Rejected, {}},
        LineCase{"NegativeCountV2", "2", "100\t10:00\t-01\r\n", ParseStatus::Rejected, {}},
        LineCase{"NegativeDay", "1", "-01\t10:00\t001\r\n", ParseStatus::Rejected, {}},
        LineCase{"HugeCount", "1", "100\t10:00\t99999999999\r\n", ParseStatus::Rejected, {}},
        LineCase{"NoTabsAtAll", "1", "garbage\r\n", ParseStatus::Rejected, {}},
        LineCase{"NoCountField", "1", "005\t13:00\r\n", ParseStatus::Rejected, {}},
        LineCase{"EmptyCountField", "1", "005\t13:00\t\r\n", ParseStatus::Rejected, {}},
        LineCase{"NoiseInDay", "1", "0#5\t13:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"DigitAddedToDay", "1", "0105\t13:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"DigitAddedToHour", "1", "005\t133:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"NoiseBeforeHour", "1", "005\t#13:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"NoiseAfterHourDigits",
                 "1",
                 "005\t13#:00\t042\r\n",
                 ParseStatus::Parsed,
                 {5, 13, 42, false}},
        LineCase{"V1NoiseInCount", "1", "005\t13:00\t0#42\r\n", ParseStatus::Rejected, {}},
        LineCase{"V1NoiseAfterCount", "1", "005\t13:00\t042#\r\n", ParseStatus::Rejected, {}},
        LineCase{"V1DigitAddedToCount", "1", "005\t13:00\t0142\r\n", ParseStatus::Rejected, {}},
        LineCase{"V2NoiseInCount", "2", "017\t08:00\t0#7\r\n", ParseStatus::Rejected, {}},
        LineCase{"V2ShortCount", "2", "017\t08:00\t17\r\n", ParseStatus::Rejected, {}},
        LineCase{"V2TextAfterCount",
                 "2",
                 "017\t08:00\t017 ok\r\n",
                 ParseStatus::Parsed,
                 {17, 8, 17, false}},
        LineCase{
            "ControlCharacterInLine", "2", "017\t08:00\t017\x01\r\n", ParseStatus::Rejected, {}},
        LineCase{"UnknownVersion", "3", "005\t13:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"EmptyVersion", "", "005\t13:00\t042\r\n", ParseStatus::Rejected, {}},
        LineCase{"VersionWithSpace", "1 ", "005\t13:00\t042\r\n", ParseStatus::Rejected, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 22 characters would leave one for the body after 17 of head and 4 of tail, and that still counts
// as too short. DumpHead returns a text shorter than 17 characters whole.
TEST(DumpParse, TextOf22CharactersIsTooShortAndKeepsItsHead) {
    const std::string text = "0123456789abcdefghijkl";
    ASSERT_EQ(text.size(), 22U);
    EntryList list;
    EXPECT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::TooShort);
    EXPECT_EQ(DumpHead(text), "0123456789abcdefg");
    EXPECT_EQ(DumpHead("short"), "short");
}

// The length is judged before the version, so a short text gives TooShort and not Rejected.
TEST(DumpParse, UnknownVersionOfAShortTextIsStillTooShort) {
    EntryList list;
    EXPECT_EQ(ParseDump("too short", std::nullopt, list), ParseStatus::TooShort);
}

TEST(DumpParse, ReadsAtMost256EntriesAndIgnoresTheRest) {
    std::vector<test::Hour> hours;
    // Counts stay at or below 199, clear of the 255 mark, and 300 hours from day 100 end on day
    // 112, so every line is valid and only the limit can stop the reading.
    for (int i = 0; i < 300; ++i)
        hours.push_back({i % 24, i % 200, false, 100 + i / 24});
    EntryList list;
    ASSERT_EQ(ParseDump(DumpText(hours), BoxVersion::One, list), ParseStatus::Parsed);
    EXPECT_EQ(list.dumped, 256);
    // Entry 255 was written as day 100 + 10 = 110, hour 15.
    EXPECT_EQ(list.at[255].day, 100 + 255 / 24);
    EXPECT_EQ(list.at[255].hour, 255 % 24);
    EXPECT_EQ(list.at[256].day, 0); // nothing written past the limit
}

// The added line breaks the day, hour and count ranges, so it would reject the dump if it were
// read. The 256 equal hours before it also show that repeated labels are accepted by the parser.
TEST(DumpParse, AMalformedLineAfterThe256thIsIgnored) {
    std::vector<test::Hour> hours(256, test::Hour{10, 1});
    const std::string text = kDumpHead + test::HoursText(hours) + "999\t99:00\t999\r\n" + kDumpTail;
    EntryList list;
    EXPECT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Parsed);
    EXPECT_EQ(list.dumped, 256);
}

// Hour 24 spoils the third line; the good lines on either side of it do not save the dump.
TEST(DumpParse, OneBadLineRejectsEntriesReadBeforeIt) {
    const std::string text = DumpText({{10, 1}, {11, 2}, {24, 3}, {12, 4}});
    EntryList list;
    EXPECT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Rejected);
}

// Here the tail follows the last count directly, as in 006END>. Dropping 4 characters must leave
// the count whole, and the end of the body must finish the line without adding a second entry.
TEST(DumpParse, FinalLineWithoutLineBreakIsReadOnce) {
    const std::string text = kDumpHead + "100\t10:00\t005\r\n100\t11:00\t006" + kDumpTail;
    EntryList list;
    ASSERT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Parsed);
    ASSERT_EQ(list.dumped, 2);
    EXPECT_EQ(list.at[1].hour, 11);
    EXPECT_EQ(list.at[1].count, 6);
}

// The tab in the indentation must be skipped as blank space. Taken as a separator it would make an
// empty day field and shift the others.
TEST(DumpParse, BlankLinesAndIndentationMakeNoEntries) {
    const std::string text =
        kDumpHead + "100\t10:00\t005\r\n\r\n  \t100\t11:00\t006\r\n\n\n" + kDumpTail;
    EntryList list;
    ASSERT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Parsed);
    ASSERT_EQ(list.dumped, 2);
    EXPECT_EQ(list.at[1].day, 100);
    EXPECT_EQ(list.at[1].hour, 11);
}

TEST(DumpParse, TheTailIsNeverRead) {
    // A tail that would be a bad entry line: only its last 4 characters are dropped, so the
    // body ends at the line break.
    const std::string text = kDumpHead + "100\t10:00\t005\r\n" + "99\t>";
    EntryList list;
    ASSERT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Parsed);
    // Had the tail been read, its line would lack an hour and a count and the result would be
    // Rejected.
    EXPECT_EQ(list.dumped, 1);
}

// Line noise that arrives just before the dump moves every character of it later, so the head
// takes in the unit's line end or the start of the first entry line. However many bytes, the
// text must not be read as entries.
TEST(DumpParse, StrayBytesBeforeTheDumpRejectIt) {
    const std::string dump = DumpText({{10, 5}, {11, 6}, {12, 7}});
    // With 1 or 2 stray bytes the body merely starts with a line break and its entry lines are
    // whole. Blank lines are skipped, so the shift has to be noticed in the head. From 17 bytes on
    // the head is nothing but #.
    for (std::size_t stray = 1; stray <= kDumpHead.size() + 4; ++stray) {
        EntryList list;
        EXPECT_EQ(ParseDump(std::string(stray, '#') + dump, BoxVersion::One, list),
                  ParseStatus::Rejected)
            << stray << " stray bytes";
    }
}

// The stray bytes form a last line of their own without any tabs, which is malformed and not
// blank.
TEST(DumpParse, StrayBytesBeforeTheTailRejectTheDump) {
    const std::string text = kDumpHead + "100\t10:00\t005\r\n" + "#~" + kDumpTail;
    EntryList list;
    EXPECT_EQ(ParseDump(text, BoxVersion::One, list), ParseStatus::Rejected);
}

// At 17 + 4 + 4 = 25 characters the text is long enough, so an empty dump is Parsed with 0 entries
// and not an error.
TEST(DumpParse, ABlankBodyHoldsNoEntries) {
    EntryList list;
    ASSERT_EQ(ParseDump(kDumpHead + "\r\n\r\n" + kDumpTail, BoxVersion::One, list),
              ParseStatus::Parsed);
    EXPECT_EQ(list.dumped, 0);
}

struct ValueCase {
    const char* text;
    int value;
};

class IntegerValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IntegerValueTest, ReadsLeadingNumber) {
    EXPECT_EQ(AtoI(GetParam().text), GetParam().value);
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is not a
// digit, so "-12:00" gives -12. Leading zeros do not mean octal: "042" is 42. Text without a
// number gives 0, which a caller cannot tell from a real zero, and values out of range stop at
// INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerValueTest,
                         ::testing::Values(ValueCase{"042", 42}, ValueCase{" \t\r\n17x", 17},
                                           ValueCase{"+5", 5}, ValueCase{"-12:00", -12},
                                           ValueCase{"", 0}, ValueCase{"x12", 0}, ValueCase{"-", 0},
                                           ValueCase{"99999999999", INT_MAX},
                                           ValueCase{"-99999999999", INT_MIN}));

} // namespace
} // namespace valdex
