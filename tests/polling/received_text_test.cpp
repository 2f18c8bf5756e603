/*
 * Checks the path from the bytes a unit sends to what is reported about the units.
 * ReceivedTextCleaner turns each read into text and carries state from one read to the next until
 * endAnswer(), and Answer takes the raw bytes beside that text to tell an echo or a prompt.
 * Further tests cover waiting times by baud rate, the trimming of old text, number parsing and the
 * comparison of the units found with those known. Tables of structs feed the parameterised tests,
 * so a new case there is a new row.
 */
#include "config/atoi.h"
#include "polling/answer.h"
#include "polling/conversation_limits.h"
#include "polling/received_text.h"
#include "polling/units_summary.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace valdex {
namespace {

// The fields are std::string because a case may hold a zero byte: "ab\0cd" is built with its
// length 5, while a plain C string would end after "ab".
struct CleaningCase {
    std::string bytes;
    std::string expected;
};

// Each call has a new cleaner, so no half-read line end or ended answer carries over from another
// case.
std::string CleanInOneRead(const std::string& bytes) {
    ReceivedTextCleaner cleaner;
    return cleaner.clean(bytes.data(), static_cast<int>(bytes.size()));
}

class ReceivedTextCleanerTest : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(ReceivedTextCleanerTest, NormalisesLineEndsAndBytes) {
    EXPECT_EQ(CleanInOneRead(GetParam().bytes), GetParam().expected);
}

// A real line splits an answer anywhere, also between the CR and the LF of a line end.
TEST_P(ReceivedTextCleanerTest, GivesTheSameTextWhereverTheReadsSplitTheBytes) {
    const std::string& bytes = GetParam().bytes;
    // Both ends are included: at split 0 the first read is empty, at bytes.size() the second, and
    // an empty read must change nothing.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        ReceivedTextCleaner cleaner;
        std::string text = cleaner.clean(bytes.data(), static_cast<int>(split));
        text += cleaner.clean(bytes.data() + split, static_cast<int>(bytes.size() - split));
        EXPECT_EQ(text, GetParam().expected) << "split after byte " << split;
    }
    // Nothing marks the last read, so the final CR of "\r\r" must give its CR LF at once, and an
    // LF that comes in the next read must then be dropped.
    ReceivedTextCleaner bytewise;
    std::string text;
    for (const char byte : bytes)
        text += bytewise.clean(&byte, 1);
    EXPECT_EQ(text, GetParam().expected) << "one byte per read";
}

// A lone CR becomes CR LF, and two LFs in a row become one, so three leave two. An LF that
// completes a CR LF does not count towards such a pair. Bit 7 is cleared first: E1 becomes 61,
// 'a', and 80 becomes a zero byte, which ends the text. The literal after \x80 is split because
// "cd" would otherwise be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedTextCleanerTest,
    ::testing::Values(CleaningCase{"a\r\n", "a\r\n"}, CleaningCase{"a\rb", "a\r\nb"},
                      CleaningCase{"a\n\nb", "a\nb"}, CleaningCase{"a\n\n\nb", "a\n\nb"},
                      CleaningCase{"a\r\n\nb", "a\r\n\nb"}, CleaningCase{"a\n\r\nb", "a\n\r\nb"},
                      CleaningCase{"\xE1\xBE", "a>"}, CleaningCase{std::string("ab\0cd", 5), "ab"},
                      CleaningCase{std::string("ab\x80"
                                               "cd",
                                               5),
                                   "ab"},
                      CleaningCase{"\r\r", "\r\n\r\n"},
                      CleaningCase{"D\r\nUNIT a H=001\r\n000\t00:00\t001\r\nEND>",
                                   "D\r\nUNIT a H=001\r\n000\t00:00\t001\r\nEND>"},
                      CleaningCase{"", ""}));

TEST(ReceivedTextCleaner, AZeroByteEndsTheTextOfItsAnswerOnly) {
    ReceivedTextCleaner cleaner;
    EXPECT_EQ(cleaner.clean("ab\0c", 4), "ab");
    EXPECT_EQ(cleaner.clean("de", 2), "") << "the same answer goes on in a later read";
    cleaner.endAnswer();
    EXPECT_EQ(cleaner.clean("fg", 2), "fg");
}

struct AnswerCase {
    std::vector<std::string> reads;
    bool echoOfA;
    bool prompt;
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// An echo is told by the answer as the unit sent it, not by the reads it came in.
TEST_P(AnswerTest, IsJudgedWhole) {
    // Cleaning can change the number of bytes, so the answer gets the raw bytes as well: a lone CR
    // and a CR LF clean to the same text.
    Answer answer;
    ReceivedTextCleaner cleaner;
    for (const std::string& read : GetParam().reads)
        answer.add(read.data(), read.size(),
                   cleaner.clean(read.data(), static_cast<int>(read.size())));
    EXPECT_EQ(answer.isEchoOf('a'), GetParam().echoOfA);
    EXPECT_EQ(answer.holdsPrompt(), GetParam().prompt);
}

// An echo is exactly CR LF, the letter and '>', four bytes in all. A prompt needs no such place:
// "\r\na>x" still holds one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(
        AnswerCase{{"\r\na>"}, true, true}, AnswerCase{{"\r", "\n", "a", ">"}, true, true},
        AnswerCase{{"\r\n", "a>"}, true, true}, AnswerCase{{"\r\na", ">"}, true, true},
        AnswerCase{{"\r\n\xE1>"}, true, true}, // bit 7 is noise on the line
        AnswerCase{{"\na>"}, false, true},     // three bytes
        AnswerCase{{"\r\nxa>"}, false, true},  // five bytes
        AnswerCase{{"\r\n", "a>", "x"}, false, true}, AnswerCase{{"\r\nb>"}, false, true},
        AnswerCase{{"D\r\nUNIT a H=000\r\n", "END", ">"}, false, true},
        AnswerCase{{"T2005:000:00:03\r\n?"}, false, false}));

struct LimitCase {
    int baud;
    int quietMs;
};

class AnswerQuietTest : public ::testing::TestWithParam<LimitCase> {};

// At 12 bits a character, ten characters are 120 bits: 100 ms at 1200 bit/s, 400 ms at 300, but
// 12.5 ms at 9600, which is raised to 40. A rate of zero or less gives 2400 ms, the figure for 50
// bit/s.
TEST_P(AnswerQuietTest, IsTenCharacterTimesButAtLeast40Ms) {
    EXPECT_EQ(AnswerQuietMs(GetParam().baud), GetParam().quietMs);
}

INSTANTIATE_TEST_SUITE_P(Bauds, AnswerQuietTest,
                         ::testing::Values(LimitCase{115200, 40}, LimitCase{9600, 40},
                                           LimitCase{1200, 100}, LimitCase{300, 400},
                                           LimitCase{0, 2400}, LimitCase{-5, 2400}));

TEST(ConversationDeadlines, LeaveRoomForTheLargestAnswerAtTheBaudRate) {
    const int quiet = AnswerQuietMs(9600);
    EXPECT_GE(LetterDeadlineMs(200, 9600), 200 + quiet);
    // 32 KiB at 12 bits a character and 9600 bit/s take about 41 s.
    EXPECT_GE(UnitDeadlineMs(200, 9600), 41000 + 30 * 200);
    // The upper bound keeps the deadline from growing without notice; the lower one above is 47000
    // ms.
    EXPECT_LT(UnitDeadlineMs(200, 9600), 60000);
    // Adding to a wait of INT_MAX must stop at INT_MAX, not wrap to a negative deadline.
    EXPECT_EQ(UnitDeadlineMs(INT_MAX, 9600), INT_MAX);
    EXPECT_EQ(LetterDeadlineMs(INT_MAX, 9600), INT_MAX);
    EXPECT_GT(LetterDeadlineMs(-1, 9600), 0);
}

// Twenty characters are exactly twice the limit and stay. Thirty are past it, so the oldest 20 go,
// which is also the value returned, and 10 remain.
TEST(KeepNewestText, TrimsOnlyPastTwiceTheLimitAndKeepsTheNewestText) {
    std::string text(20, 'x');
    EXPECT_EQ(KeepNewestText(text, 10), 0U);
    text += "0123456789";
    EXPECT_EQ(KeepNewestText(text, 10), 20U);
    EXPECT_EQ(text, "0123456789");
}

TEST(AtoI, ReadsLikeAtoiWithoutOverflow) {
    EXPECT_EQ(AtoI("  42abc"), 42);
    EXPECT_EQ(AtoI("-7"), -7);
    EXPECT_EQ(AtoI("+8:5"), 8);
    EXPECT_EQ(AtoI("x1"), 0);
    EXPECT_EQ(AtoI(""), 0);
    // The result stops at the limits of int, where the behaviour of the C library's atoi is
    // undefined.
    EXPECT_EQ(AtoI("99999999999999999999"), INT_MAX);
    EXPECT_EQ(AtoI("-99999999999999999999"), INT_MIN);
}

struct SummaryCase {
    const char* found;
    const char* known;
    const char* message;              // empty: no report
    std::optional<Severity> severity; // of a report
    const char* missing;
    const char* added;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its letters
// instead of dumping its bytes.
void PrintTo(const SummaryCase& row, std::ostream* out) {
    *out << "found \"" << row.found << "\", known \"" << row.known << '"';
}

class UnitsSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(UnitsSummaryTest, ComparesWithThePreviousRunAndNamesTheLetters) {
    const SummaryCase& c = GetParam();
    const std::string found = c.found;
    const UnitsSummary summary = SummariseUnits(found, c.known, static_cast<int>(found.size()));
    EXPECT_EQ(summary.differs, *c.message != '\0');
    EXPECT_EQ(summary.message, c.message);
    // A row without a report has no severity to compare, so its value is left unchecked.
    if (c.severity) {
        EXPECT_EQ(summary.severity, *c.severity);
    }
    EXPECT_EQ(summary.missing, c.missing);
    EXPECT_EQ(summary.added, c.added);
}

// Nothing found is an error beside the units even when nothing was known: a silent line must
// not look like a run with nothing to report. Letters in another order are no missing letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsSummaryTest,
    ::testing::Values(
        SummaryCase{"ab", "abc", "Some Units Couldn't Be Found\r\n", Severity::Error, "c", ""},
        SummaryCase{"abd", "abc", "Units ID Changed\r\n", Severity::Warning, "c", "d"},
        SummaryCase{"abcd", "abc", "New Units Found\r\n", Severity::Warning, "", "d"},
        SummaryCase{"", "abc", "No Units Found\r\n", Severity::Error, "abc", ""},
        SummaryCase{"", "", "No Units Found\r\n", Severity::Error, "", ""},
        SummaryCase{"ba", "ab", "Units ID Changed\r\n", Severity::Warning, "", ""},
        SummaryCase{"abc", "abc", "", std::nullopt, "", ""}));

} // namespace
} // namespace valdex
