#include "ui/command_history.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using valdex::CommandHistory;

// One key in the command box: Up (older) with the box's text, or Down (newer); what the box
// shows afterwards, or nothing when the key leaves it as it was.
struct Step {
    bool up;
    std::optional<std::string> shown;
};

struct HistoryRow {
    const char* name;
    std::vector<std::string> sent;
    std::string typed;
    std::vector<Step> steps;
};

class CommandHistoryTest : public testing::TestWithParam<HistoryRow> {};

TEST_P(CommandHistoryTest, UpAndDownStepThroughWhatWasSent) {
    const HistoryRow& row = GetParam();
    CommandHistory history;
    for (const std::string& command : row.sent)
        history.add(command);
    std::string box = row.typed;
    for (std::size_t index = 0; index < row.steps.size(); ++index) {
        const Step& step = row.steps[index];
        const std::optional<std::string> shown = step.up ? history.older(box) : history.newer();
        EXPECT_EQ(shown, step.shown) << "step " << index;
        if (shown)
            box = *shown;
    }
}

constexpr bool kUp = true;
constexpr bool kDown = false;

INSTANTIATE_TEST_SUITE_P(
    Rows, CommandHistoryTest,
    testing::Values(HistoryRow{"nothingSentKeepsTheBox", {}, "T", {{kUp, {}}, {kDown, {}}}},
                    HistoryRow{"upGoesBackToTheOldestAndStops",
                               {"a", "T", "D"},
                               "",
                               {{kUp, "D"}, {kUp, "T"}, {kUp, "a"}, {kUp, {}}}},
                    // Down past the newest brings back what was typed before Up.
                    HistoryRow{
                        "downReturnsToTheTypedText",
                        {"a", "T"},
                        "half",
                        {{kUp, "T"}, {kUp, "a"}, {kDown, "T"}, {kDown, "half"}, {kDown, {}}}},
                    HistoryRow{"downWithoutUpKeepsTheBox", {"a"}, "x", {{kDown, {}}}},
                    // An empty command and a repeat of the newest add nothing.
                    HistoryRow{"emptyAndRepeatsAreNotKept",
                               {"T", "", "T", "D", "D"},
                               "",
                               {{kUp, "D"}, {kUp, "T"}, {kUp, {}}}},
                    // A command sent again after others is kept again, as the newest.
                    HistoryRow{"aRepeatAfterOthersIsKept",
                               {"T", "D", "T"},
                               "",
                               {{kUp, "T"}, {kUp, "D"}, {kUp, "T"}, {kUp, {}}}}),
    [](const testing::TestParamInfo<HistoryRow>& info) { return std::string(info.param.name); });

// A sent command ends the stepping: the next Up starts from the newest again.
TEST(CommandHistory, SendingStartsTheSteppingAfresh) {
    CommandHistory history;
    history.add("a");
    history.add("b");
    ASSERT_EQ(history.older(""), "b");
    ASSERT_EQ(history.older("b"), "a");

    history.add("a");

    EXPECT_EQ(history.older(""), "a");
    EXPECT_EQ(history.older("a"), "b");
    EXPECT_EQ(history.newer(), "a");
    EXPECT_EQ(history.newer(), "");
}

// Only the newest commands are kept.
TEST(CommandHistory, KeepsTheNewestHundred) {
    CommandHistory history;
    for (std::size_t index = 0; index < CommandHistory::kKept + 20; ++index)
        history.add("c" + std::to_string(index));

    std::optional<std::string> oldest;
    std::size_t steps = 0;
    while (const std::optional<std::string> older = history.older(oldest.value_or(""))) {
        oldest = older;
        ++steps;
    }
    EXPECT_EQ(steps, CommandHistory::kKept);
    EXPECT_EQ(oldest, "c20");
}

} // namespace
