#include "ui/sent_marks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using valdex::SentMarks;

std::vector<std::size_t> Offsets(const SentMarks& marks) {
    std::vector<std::size_t> offsets;
    for (const valdex::SentMark& mark : marks.marks())
        offsets.push_back(mark.offset);
    return offsets;
}

// The trace drops its head; the marks within it go, the others keep their place in the text,
// and the count of those in the pane follows.
TEST(SentMarks, DroppingTheTracesHeadMovesTheMarksWithTheText) {
    const struct {
        const char* name;
        std::size_t dropped;
        std::vector<std::size_t> offsets;
        std::size_t shown;
    } rows[] = {
        {"nothing", 0, {0, 10, 10, 25}, 3},
        {"theFirstOnly", 5, {5, 5, 20}, 2},
        // Marks at the new start of the text stay, at 0.
        {"upToTwoMarks", 10, {0, 0, 15}, 2},
        {"pastAllShown", 11, {14}, 0},
        {"everything", 30, {}, 0},
    };
    for (const auto& row : rows) {
        SentMarks marks;
        for (const std::size_t offset : {0, 10, 10, 25})
            marks.add(offset, "T");
        marks.setShown(3);

        marks.dropHead(row.dropped);

        EXPECT_EQ(Offsets(marks), row.offsets) << row.name;
        EXPECT_EQ(marks.shown(), row.shown) << row.name;
    }
}

TEST(SentMarks, FirstFromFindsTheFirstMarkAtOrAfterAnOffset) {
    SentMarks marks;
    for (const std::size_t offset : {3, 7, 7, 12})
        marks.add(offset, "D");
    EXPECT_EQ(marks.firstFrom(0), 0U);
    EXPECT_EQ(marks.firstFrom(7), 1U);
    EXPECT_EQ(marks.firstFrom(8), 3U);
    EXPECT_EQ(marks.firstFrom(13), 4U);
}

// However many commands are sent into a silent line, the marks stay as many as the pane shows.
TEST(SentMarks, KeepsNoMoreThanThePaneShows) {
    SentMarks marks;
    for (std::size_t index = 0; index < SentMarks::kKept + 5; ++index) {
        marks.add(0, std::to_string(index));
        marks.setShown(marks.marks().size());
    }
    EXPECT_EQ(marks.marks().size(), SentMarks::kKept);
    EXPECT_EQ(marks.marks().front().text, "5");
    EXPECT_EQ(marks.shown(), SentMarks::kKept);
}

} // namespace
