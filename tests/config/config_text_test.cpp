/*
 * Checks the text layer under the settings file: looking a value up by its key, changing it in
 * place, reading numbers as atoi does, and loading valdex4.ini from the working directory. The
 * first three work in memory, so their cases are tables of rows run through one parameterized test
 * each. Lookup and change both take the key's first occurrence, even inside a comment, so a
 * comment that mentions a key is taken for the setting. Loading is tested with real files and a
 * real lock.
 */
#include "config/atoi.h"
#include "config/config_text.h"
#include "tests/support/temp_dir.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using valdex::AtoI;
using valdex::GetConfigValue;
using valdex::SetConfigValue;

struct GetRow {
    const char* name;
    std::string text;
    const char* key;
    const char* value;
};

class GetConfigValueTest : public testing::TestWithParam<GetRow> {};

TEST_P(GetConfigValueTest, ReadsTheValueUpToTheFirstLineEnd) {
    EXPECT_EQ(GetConfigValue(GetParam().text, GetParam().key), GetParam().value);
}

// A value counts only once a line end follows it: PORT=COM1 at the very end of the text reads as
// empty. That is also the answer for a missing key, so a caller cannot tell the two apart from the
// result.
INSTANTIATE_TEST_SUITE_P(
    Rows, GetConfigValueTest,
    testing::Values(GetRow{"CrLf", "BAUD=9600\r\nTIMEOUT=200\r\n", "TIMEOUT=", "200"},
                    GetRow{"LoneLf", "BAUD=9600\nTIMEOUT=200\n", "BAUD=", "9600"},
                    GetRow{"LoneCr", "BAUD=9600\rTIMEOUT=200\r", "BAUD=", "9600"},
                    GetRow{"EmptyValue", "LOG_ERROR=\r\nLOG_ALL=1\r\n", "LOG_ERROR=", ""},
                    GetRow{"MissingKey", "BAUD=9600\r\n", "PORT=", ""},
                    GetRow{"NoLineEndAfterValue", "BAUD=9600\r\nPORT=COM1", "PORT=", ""},
                    GetRow{"CaseSensitive", "log_all=1\r\n", "LOG_ALL=", ""},
                    GetRow{"CommentBeforeTheRealLineWins",
                           "; set LOG_ALL=1 to log\r\nLOG_ALL=0\r\n", "LOG_ALL=", "1 to log"}),
    [](const testing::TestParamInfo<GetRow>& info) { return info.param.name; });

struct SetRow {
    const char* name;
    std::string text;
    const char* value;
    const char* key;
    std::string expected;
    // False both when a new line was inserted and when nothing changed for want of #END, so
    // expected has to tell those two apart.
    bool replaced;
};

class SetConfigValueTest : public testing::TestWithParam<SetRow> {};

TEST_P(SetConfigValueTest, ChangesOnlyTheValueOrInsertsBeforeTheEndMark) {
    std::string text = GetParam().text;
    EXPECT_EQ(SetConfigValue(text, GetParam().value, GetParam().key), GetParam().replaced);
    EXPECT_EQ(text, GetParam().expected);
}

// A replaced value leaves its old line end in place, while an inserted line ends in \r\n even in a
// file of lone \n. Unlike GetConfigValue, the change accepts a value that runs to the end of the
// text: PORT=COM1 there becomes PORT=COM2.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetConfigValueTest,
    testing::Values(SetRow{"ReplaceKeepsCrLf", "BAUD=9600\r\nPARITY=0\r\n#END\r\n", "19200",
                           "BAUD=", "BAUD=19200\r\nPARITY=0\r\n#END\r\n", true},
                    SetRow{"ReplaceKeepsLoneLf", "BAUD=9600\nPARITY=0\n#END\n", "2",
                           "PARITY=", "BAUD=9600\nPARITY=2\n#END\n", true},
                    SetRow{"ReplaceWithEmpty", "UNITS_FOUND=abd\r\n#END\r\n", "",
                           "UNITS_FOUND=", "UNITS_FOUND=\r\n#END\r\n", true},
                    SetRow{"CommentBeforeTheRealLineIsReplaced",
                           "; set LOG_ALL=1 to log\r\nLOG_ALL=0\r\n#END\r\n", "1",
                           "LOG_ALL=", "; set LOG_ALL=1\r\nLOG_ALL=0\r\n#END\r\n", true},
                    SetRow{"ValueRunningToTheEnd", "BAUD=9600\r\nPORT=COM1", "COM2",
                           "PORT=", "BAUD=9600\r\nPORT=COM2", true},
                    SetRow{"MissingKeyInsertedBeforeEnd", "BAUD=9600\r\n#END\r\n", "200",
                           "TIMEOUT=", "BAUD=9600\r\nTIMEOUT=200\r\n#END\r\n", false},
                    SetRow{"InsertedLineEndsInCrLfInLfFile", "BAUD=9600\n#END\n", "200",
                           "TIMEOUT=", "BAUD=9600\nTIMEOUT=200\r\n#END\n", false},
                    SetRow{"InsertedBeforeTheFirstEndMark", "#END\r\n#END\r\n", "1",
                           "LOG_ALL=", "LOG_ALL=1\r\n#END\r\n#END\r\n", false},
                    SetRow{"NotAddedWithoutEndMark", "BAUD=9600\r\n", "200",
                           "TIMEOUT=", "BAUD=9600\r\n", false}),
    [](const testing::TestParamInfo<SetRow>& info) { return info.param.name; });

struct AtoIRow {
    const char* text;
    int value;
};

class AtoITest : public testing::TestWithParam<AtoIRow> {};

TEST_P(AtoITest, ReadsLikeAtoi) {
    EXPECT_EQ(AtoI(GetParam().text), GetParam().value);
}

// A leading zero does not mean octal, so 08 gives 8. Reading stops at the first character that
// does not fit, which makes "- 5" 0, and numbers beyond int are held at INT_MAX or INT_MIN instead
// of wrapping.
INSTANTIATE_TEST_SUITE_P(Rows, AtoITest,
                         testing::Values(AtoIRow{"9600", 9600}, AtoIRow{"08", 8},
                                         AtoIRow{" \t42x", 42}, AtoIRow{"-7", -7}, AtoIRow{"+8", 8},
                                         AtoIRow{"", 0}, AtoIRow{"abc", 0}, AtoIRow{"- 5", 0},
                                         AtoIRow{"1 2", 1}, AtoIRow{"99999999999", INT_MAX},
                                         AtoIRow{"-99999999999", INT_MIN}));

class LoadConfigTextTest : public testing::Test {
  protected:
    valdex::test::ScopedWorkDir m_dir;
};

TEST_F(LoadConfigTextTest, TextEndsAtTheFirstNul) {
    // The length is given because a string built from the bare literal would stop at the NUL: 11
    // characters of the BAUD line, the NUL and 11 of the PORT line make 23.
    valdex::test::WriteTextFile("valdex4.ini", std::string("BAUD=9600\r\n\0PORT=COM1\r\n", 23));
    std::string text;
    ASSERT_TRUE(valdex::LoadConfigText(text).ok);
    EXPECT_EQ(text, "BAUD=9600\r\n");
}

TEST_F(LoadConfigTextTest, FailsWhenTheFileIsMissing) {
    std::string text;
    EXPECT_FALSE(valdex::LoadConfigText(text).ok);
}

// flock locks belong to an open file description, so a second open() in this process stands in
// for another process holding the file.
TEST_F(LoadConfigTextTest, FailsWhileAnotherHolderHasTheFileLocked) {
    valdex::test::WriteTextFile("valdex4.ini", "BAUD=9600\r\n#END\r\n");
    const int holder = ::open("valdex4.ini", O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::string text;
    EXPECT_FALSE(valdex::LoadConfigText(text).ok);
    ::close(holder);
    // Closing the holder's descriptor drops its lock, so the same file now loads; the lock, not
    // the content, caused the failure.
    EXPECT_TRUE(valdex::LoadConfigText(text).ok);
}

} // namespace
