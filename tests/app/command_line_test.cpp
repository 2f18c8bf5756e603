#include "ui/command_line.h"

#include <gtest/gtest.h>

namespace {

struct SplitRow {
    const char* name;
    const char* line;
    const char* rest;
    const char* arg2;
    bool manualMode;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitCommandLineTest, LeavesRestAndSecondWord) {
    const SplitRow& row = GetParam();
    const valdex::CommandLineSplit split = valdex::SplitCommandLine(row.line);
    EXPECT_EQ(split.rest, row.rest);
    EXPECT_EQ(split.arg2, row.arg2);
    EXPECT_EQ(split.rest.empty(), row.manualMode);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitCommandLineTest,
    testing::Values(SplitRow{"NoLine", "", "", "", true},
                    // One word without a space: automatic mode, yet no second word to quit by.
                    SplitRow{"OneWord", "x", "x", "", false},
                    SplitRow{"OneWordThenSpaces", "x   ", "", "", true},
                    SplitRow{"TwoWords", "x 2", "2", "2", false},
                    SplitRow{"ThreeWords", "x y z", "y z", "y", false},
                    SplitRow{"SpacesAroundSecondWord", "x   y  ", "y", "y", false},
                    // A leading space takes no word: the line stays as it is.
                    SplitRow{"LeadingSpace", " x", " x", "", false},
                    // Only a space separates words; a tab does not.
                    SplitRow{"TabIsNoSeparator", "x\t2", "x\t2", "", false}),
    [](const testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

} // namespace
