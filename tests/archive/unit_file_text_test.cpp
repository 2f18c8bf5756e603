// The text of a unit file as the import takes it: its hours with their lines, a raw file, an
// hour that stands twice, and text that is no unit file.
#include "archive/unit_file_text.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

const std::string kHead = "D\r\nUNIT a H=002\r\n";
// 10 February 2024: day 40 is that day, day 300 lies in 2023.
constexpr Today kWritten{2024, 40};

TEST(UnitFileTextTest, HoursComeInFileOrderWithTheirLines) {
    const UnitFileContent content =
        ParseUnitFileText(kHead + "300\t23:00\t005\r\n\r\n040\t10:00\t012\r\n", kWritten);
    ASSERT_TRUE(content.ok) << content.reason;
    EXPECT_FALSE(content.raw);
    EXPECT_EQ(content.hours, (std::vector<WrittenHour>{{300, 23, 5, {}}, {40, 10, 12, {}}}));
    EXPECT_EQ(content.hourLines, (std::vector<int>{3, 5}));
    EXPECT_TRUE(content.repeats.empty());
}

// An hour that stood twice once kept its last count silently and was counted twice.
TEST(UnitFileTextTest, HourThatStandsTwiceCountsOnceWithItsFirstLineAndIsNamed) {
    const UnitFileContent content = ParseUnitFileText(kHead + "040\t10:00\t012\r\n"
                                                              "040\t11:00\t013\r\n"
                                                              "040\t10:00\t099\r\n"
                                                              "040\t11:00\t013\r\n",
                                                      kWritten);
    ASSERT_TRUE(content.ok) << content.reason;
    EXPECT_EQ(content.hours, (std::vector<WrittenHour>{{40, 10, 12, {}}, {40, 11, 13, {}}}));
    EXPECT_EQ(content.hourLines, (std::vector<int>{3, 4}));
    EXPECT_EQ(content.repeats,
              (std::vector<std::string>{
                  "line 5: day 040 10:00 stands on line 3 already; counted once, with line 3's "
                  "count 12, not 99",
                  "line 6: day 040 11:00 stands on line 4 already; counted once, with line 4's "
                  "count 13"}));
}

// The dump as received keeps its power-out marks and repeated labels for the correction.
TEST(UnitFileTextTest, RawFileHasNoHours) {
    const UnitFileContent content =
        ParseUnitFileText(kHead + "040\t10:00\t004\tX\r\n040\t10:00\t001\r\nEND>", kWritten);
    ASSERT_TRUE(content.ok) << content.reason;
    EXPECT_TRUE(content.raw);
    EXPECT_TRUE(content.hours.empty());
    EXPECT_TRUE(content.repeats.empty());
}

TEST(UnitFileTextTest, TextThatIsNoUnitFileSaysWhere) {
    struct Case {
        std::string text;
        const char* reason; // "": taken, without hours
    };
    const Case cases[] = {
        {"", ""},
        {kHead, ""},
        {kHead + "040\t24:00\t002\r\n", "line 3: the hour is not a number from 0 to 23"},
        {kHead + "040\t10:00\t001\r\n366\t01:00\t001\r\n",
         "line 4: the day is not a number from 0 to 365"},
        // 2023 has no day 365.
        {kHead + "040\t10:00\t001\r\n365\t01:00\t001\r\n",
         "line 4: day 365 has no date in 2024 or the year before"},
        {kHead + std::string("\0\xff\x80>", 4) + "\r\n", "line 3: not an hour line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UnitFileContent content = ParseUnitFileText(c.text, kWritten);
        EXPECT_EQ(content.ok, std::string(c.reason).empty());
        EXPECT_EQ(content.reason.rfind(c.reason, 0), 0u) << content.reason;
        if (!content.ok) {
            EXPECT_TRUE(content.hours.empty());
            EXPECT_TRUE(content.repeats.empty());
        }
    }
}

} // namespace
} // namespace valdex
