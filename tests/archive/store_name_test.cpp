// The store's name as the central archive and the CSV export take it.
#include "archive/store_name.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

// With the two-byte "\xc3\xa4", 64 copies make 128 bytes but 64 characters. The rows with 64 and
// 65 copies thus show that the limit counts characters, not bytes.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct StoreNameRow {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string store;
    const char* reasonStart; // "": taken
};

// A hex escape takes in every hex digit after it: "\xae" and "21" stand as two literals because
// "\xae21" would be read as one escape. The bytes e2 80 ae are the UTF-8 form of U+202E, the code
// point its reason names.
const StoreNameRow kStoreNames[] = {
    {"Plain", "Shop 12", ""},
    {"CommaAndQuotes", "Main St, \"North\"", ""},
    {"Accented", "Caf\xc3\xa9 Nord", ""},
    {"BeyondTheFirst65536", "\xf0\x9f\x9b\x92 Shop", ""},         // U+1F6D2, a symbol
    {"SixtyFourTwoByteCharacters", Repeated("\xc3\xa4", 64), ""}, // 128 bytes
    {"FormulaLikeIsAName", "=1+2", ""},
    {"Empty", "", "STORE is empty"},
    {"NotUtf8", "Shop \xff", "STORE is not UTF-8 text"},
    {"CutUtf8", "Shop \xc3", "STORE is not UTF-8 text"},
    {"SixtyFiveCharacters", Repeated("\xc3\xa4", 65), "STORE is longer than 64 characters"},
    {"Tab", "Shop\t12", "STORE has a control character, U+0009"},
    {"LineFeed", "Shop\n12", "STORE has a control character, U+000A"},
    {"Delete", "Shop\x7f", "STORE has a control character, U+007F"},
    {"C1Control", "Shop \xc2\x85", "STORE has a control character, U+0085"},
    {"RightToLeftOverride",
     "Shop \xe2\x80\xae"
     "21",
     "STORE has an invisible format character, U+202E"},
    {"ZeroWidthSpace", "Sh\xe2\x80\x8bop", "STORE has an invisible format character, U+200B"},
    {"ByteOrderMark", "\xef\xbb\xbfShop", "STORE has an invisible format character, U+FEFF"},
    {"TagBeyondTheFirst65536", "Shop\xf3\xa0\x80\x81",
     "STORE has an invisible format character, U+E0001"},
};

class StoreNameTest : public ::testing::TestWithParam<StoreNameRow> {};

TEST_P(StoreNameTest, TakesANameOrRefusesItWithTheReason) {
    const ArchiveResult checked = CheckStoreName(GetParam().store);
    // An accepted name has no reason to compare, so its row ends here.
    if (std::string(GetParam().reasonStart).empty()) {
        EXPECT_TRUE(checked.ok) << checked.reason;
        return;
    }
    EXPECT_FALSE(checked.ok);
    // rfind from position 0 can match only at the start, so a reason may go on after the expected
    // words.
    EXPECT_EQ(checked.reason.rfind(GetParam().reasonStart, 0), 0u) << checked.reason;
}

INSTANTIATE_TEST_SUITE_P(Names, StoreNameTest, ::testing::ValuesIn(kStoreNames),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex
