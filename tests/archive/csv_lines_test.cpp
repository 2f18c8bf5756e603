// The text of a CSV export: fields quoted only where they must be, formula-like fields made
// text, the flag words, one row.
#include "archive/csv_lines.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

TEST(CsvFieldTest, QuotesOnlyFieldsHoldingCommaQuoteOrLineEnd) {
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"Main Street", "Main Street"},
        {"", ""},
        {"  spaces and ; stay  ", "  spaces and ; stay  "},
        {"North, Gate 2", "\"North, Gate 2\""},
        {"the \"big\" door", "\"the \"\"big\"\" door\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"feed\n", "\"feed\n\""},
        {"\rreturn", "\"\rreturn\""},
        {"+12 min", "+12 min"},
        {"a=b", "a=b"},
        {"Shop -1", "Shop -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "x";
        AppendCsvField(c.text, out);
        EXPECT_EQ(out, "x" + c.field);
    }
}

// A spreadsheet runs a cell that begins with =, +, - or @ as a formula, quoted or not (and some
// take TAB or CR before one): such a field of outside text begins with an apostrophe, inside the
// quotes.
TEST(CsvFieldTest, FormulaLikeTextBeginsWithAnApostrophe) {
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"=1+2", "'=1+2"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1+2", "'\t=1+2"},
        {"=HYPERLINK(\"http://x.example/\",\"Shop\")",
         "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"Shop\"\")\""},
        {"=", "'="},
        {"'=already", "'=already"},
        {"\rreturn", "\"'\rreturn\""},
        {"Main Street", "Main Street"},
        {"North, Gate 2", "\"North, Gate 2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        AppendCsvText(c.text, out);
        EXPECT_EQ(out, c.field);
    }
}

TEST(CsvFlagsTest, NamesWhatTheHourWentThroughJoinedBySpaces) {
    struct Case {
        HourMarks marks;
        const char* words;
    };
    const Case cases[] = {
        {{false, false, false}, ""},
        {{true, false, false}, "zero-filled"},
        {{false, true, false}, "merged"},
        {{false, false, true}, "gap-filled"},
        {{false, true, true}, "merged gap-filled"},
        {{true, true, true}, "zero-filled merged gap-filled"},
        {{false, false, false, true}, "outage"},
        {{true, false, false, true}, "zero-filled outage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string out = "x,";
        AppendFlagWords(c.marks, out);
        EXPECT_EQ(out, std::string("x,") + c.words);
    }
}

TEST(CsvRowTest, OneHourIsOneCrlfLineWithTheStoreFieldAsGiven) {
    std::string store;
    AppendCsvField("North, 2", store);
    std::string out;
    // 2024-01-11 00:00 and 23:00 in Berlin, at +01:00.
    AppendHourRow(
        store, ArchivedHour{"2024-01-11", 0, 1042, {true, true, false}, true, 'c', 1704927600, 60},
        out);
    AppendHourRow(store, ArchivedHour{"2024-01-11", 23, 0, {}, false, 'p', 1705010400, 60}, out);
    EXPECT_EQ(out, "\"North, 2\",c,2024-01-11,0,1042,zero-filled merged,2024-01-11T00:00+01:00\r\n"
                   "\"North, 2\",p,2024-01-11,23,0,,2024-01-11T23:00+01:00\r\n");
}

TEST(CsvRowTest, StartTellsTheRepeatedHourApartAndKeepsHalfHourOffsets) {
    struct Case {
        CalTime start;
        int offsetMinutes;
        const char* text;
    };
    const Case cases[] = {
        {1792886400, 120, "2026-10-25T02:00+02:00"}, // Berlin, the first 02:00
        {1792890000, 60, "2026-10-25T02:00+01:00"},  // and the second
        {1767225600 + 16200, 330, "2026-01-01T10:00+05:30"},
        {1792886400, -150, "2026-10-24T21:30-02:30"},       // St. John's
        {1775313900 + 1800, 630, "2026-04-05T01:45+10:30"}, // Lord Howe's second 01:45
    };
    for (const Case& c : cases) {
        std::string out;
        AppendLocalStart(c.start, c.offsetMinutes, out);
        EXPECT_EQ(out, c.text);
    }
}

} // namespace
} // namespace valdex
