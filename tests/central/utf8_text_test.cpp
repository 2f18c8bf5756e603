/*
 * Checks that MendUtf8 leaves well-formed UTF-8 untouched and puts one U+FFFD in place of each
 * ill-formed part. Every case pairs input bytes with the expected text, which R() fills with the
 * right number of replacements, and a single parameterized test compares the two.
 */
#include "central/utf8_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct MendCase {
    const char* name;
    // A std::string and not a C string, so that the case with an embedded NUL keeps all three of
    // its bytes.
    std::string bytes;
    std::string mended;
};

class MendUtf8Test : public testing::TestWithParam<MendCase> {};

TEST_P(MendUtf8Test, ReplacesEachIllFormedPartOnce) {
    EXPECT_EQ(valdex::MendUtf8(GetParam().bytes), GetParam().mended);
}

// The count is of ill-formed parts, not bytes: F0 9F 9B is a valid start cut short and gives one,
// while in E0 80 AF the 80 may not follow E0, so each byte stands alone and gives three.
std::string R(int count) {
    std::string replaced;
    for (int index = 0; index < count; ++index)
        replaced += kFffd;
    return replaced;
}

// The cases of Unicode's "maximal subpart" practice (Unicode 15, table 3-8 and around).
INSTANTIATE_TEST_SUITE_P(
    Bytes, MendUtf8Test,
    testing::Values(MendCase{"Ascii", "plain text", "plain text"},
                    MendCase{"WellFormedKept",
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\x92\xF4\x8F\xBF\xBF",
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\x92\xF4\x8F\xBF\xBF"},
                    MendCase{"StrayContinuation", "a\x80z", "a" + R(1) + "z"},
                    MendCase{"CutAtTheEnd", "a\xE2\x82", "a" + R(1)},
                    MendCase{"CutBeforeAscii", "\xF0\x9F\x9Bz", R(1) + "z"},
                    MendCase{"OverlongTwoByte", "\xC0\xAF", R(2)},
                    MendCase{"OverlongThreeByte", "\xE0\x80\xAF", R(3)},
                    MendCase{"Surrogate", "\xED\xA0\x80", R(3)},
                    MendCase{"BeyondU10FFFF", "\xF4\x90\x80\x80", R(4)},
                    MendCase{"NeverLeadBytes", "\xF5\xFF\xFE", R(3)},
                    MendCase{"EmbeddedNulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<MendCase>& info) { return std::string(info.param.name); });

} // namespace
