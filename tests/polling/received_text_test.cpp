#include "config/atoi.h"
#include "polling/received_text.h"
#include "polling/units_summary.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace valdex {
namespace {

struct CleaningCase {
    std::string bytes;
    std::string expected;
};

class CleanReceivedBytesTest : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(CleanReceivedBytesTest, NormalisesLineEndsAndBytes) {
    const CleaningCase& c = GetParam();
    EXPECT_EQ(CleanReceivedBytes(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanReceivedBytesTest,
                         ::testing::Values(CleaningCase{"a\r\n", "a\r\n"},
                                           CleaningCase{"a\rb", "a\r\nb"},
                                           CleaningCase{"a\n\nb", "a\nb"},
                                           CleaningCase{"\xE1\xBE", "a>"},
                                           CleaningCase{std::string("ab\0cd", 5), "ab"},
                                           CleaningCase{std::string("ab\x80"
                                                                    "cd",
                                                                    5),
                                                        "ab"},
                                           CleaningCase{"\r\r", "\r\n\r\n"}, CleaningCase{"", ""}));

TEST(AtoI, ReadsLikeAtoiWithoutOverflow) {
    EXPECT_EQ(AtoI("  42abc"), 42);
    EXPECT_EQ(AtoI("-7"), -7);
    EXPECT_EQ(AtoI("+8:5"), 8);
    EXPECT_EQ(AtoI("x1"), 0);
    EXPECT_EQ(AtoI(""), 0);
    EXPECT_EQ(AtoI("99999999999999999999"), INT_MAX);
    EXPECT_EQ(AtoI("-99999999999999999999"), INT_MIN);
}

struct SummaryCase {
    const char* found;
    const char* known;
    const char* message; // empty: no report
    int image;
};

class UnitsSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(UnitsSummaryTest, ComparesWithThePreviousRun) {
    const SummaryCase& c = GetParam();
    const std::string found = c.found;
    const UnitsSummary summary = SummariseUnits(found, c.known, static_cast<int>(found.size()));
    EXPECT_EQ(summary.differs, *c.message != '\0');
    EXPECT_EQ(summary.message, c.message);
    EXPECT_EQ(summary.image, c.image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsSummaryTest,
    ::testing::Values(SummaryCase{"ab", "abc", "Some Units Couldn't Be Found\r\n", 5},
                      SummaryCase{"abd", "abc", "Units ID Changed\r\n", 4},
                      SummaryCase{"abcd", "abc", "New Units Found\r\n", 4},
                      SummaryCase{"", "abc", "No Units Found\r\n", -1},
                      SummaryCase{"abc", "abc", "", -1}, SummaryCase{"", "", "", -1}));

} // namespace
} // namespace valdex
