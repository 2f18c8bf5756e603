// The text of a CSV export: fields quoted only where they must be, the flag words, one row.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "x";
        AppendCsvField(c.text, out);
        EXPECT_EQ(out, "x" + c.field);
    }
}

TEST(CsvFlagsTest, NamesWhatTheCorrectionDidJoinedBySpaces) {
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
    AppendHourRow(store, ArchivedHour{"2024-01-11", 0, 1042, {true, true, false}, true, 'c'}, out);
    AppendHourRow(store, ArchivedHour{"2024-01-11", 23, 0, {}, false, 'p'}, out);
    EXPECT_EQ(out, "\"North, 2\",c,2024-01-11,0,1042,zero-filled merged\r\n"
                   "\"North, 2\",p,2024-01-11,23,0,\r\n");
}

} // namespace
} // namespace valdex
