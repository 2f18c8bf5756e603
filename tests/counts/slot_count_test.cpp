#include "counts/slot_count.h"

#include <gtest/gtest.h>
#include <limits>

namespace valdex {
namespace {

struct SlotCase {
    const char* name;
    CalTime lastDump;
    CalTime clockRead;
    std::int64_t slots;
};

void PrintTo(const SlotCase& row, std::ostream* out) {
    *out << row.name;
}

class SlotCountTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotCountTest, CountsWholeHours) {
    EXPECT_EQ(SlotCount(GetParam().lastDump, GetParam().clockRead), GetParam().slots);
}

constexpr CalTime kMin = std::numeric_limits<CalTime>::min();
constexpr CalTime kMax = std::numeric_limits<CalTime>::max();
constexpr CalTime kJan2006 = 1136073600; // 2006-01-01 00:00 UTC

INSTANTIATE_TEST_SUITE_P(
    Times, SlotCountTest,
    ::testing::Values(SlotCase{"SameTime", kJan2006, kJan2006, 0},
                      SlotCase{"SixHoursAndMinutes", kJan2006, kJan2006 + 6 * 3600 + 59 * 60, 6},
                      SlotCase{"NotQuiteAnHour", kJan2006, kJan2006 + 3599, 0},
                      SlotCase{"NotQuiteAnHourBack", kJan2006, kJan2006 - 3599, 0},
                      SlotCase{"LastDumpInTheFuture", kJan2006, kJan2006 - 7200, -2},
                      SlotCase{"NeverDumped", 0, kJan2006, kJan2006 / 3600},
                      SlotCase{"DifferenceOverflowsUp", kMin, kMax, kMax / 3600},
                      SlotCase{"DifferenceOverflowsDown", kMax, kMin, kMin / 3600}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex
