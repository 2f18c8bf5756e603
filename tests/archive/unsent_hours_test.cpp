// The local side of forwarding: which hours wait to be sent, and marking them sent only while
// they still hold what was read.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "saved_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_hours.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;

constexpr Today kToday{2024, 40}; // 10 February 2024; label day 10 is 11 January
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};

// Tests also change rows directly through PlainDb, which opens the same relative file name while
// the archive has it open.
class UnsentHoursTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ArchiveResult opened = archive.open("counts.sqlite");
        ASSERT_TRUE(opened.ok) << opened.reason;
    }

    std::int64_t save(char unit, std::vector<WrittenHour> hours) {
        return test::SaveInNewRun(archive, unit, std::move(hours), kToday);
    }

    std::vector<UnsentHour> unsent(std::size_t limit = 100) {
        std::vector<UnsentHour> hours;
        const ArchiveResult read = archive.readUnsentHours(limit, hours);
        EXPECT_TRUE(read.ok) << read.reason;
        return hours;
    }

    // Declared before the archive because members are destroyed in reverse order: the archive goes
    // first, the directory object after it.
    ScopedWorkDir dir;
    CountArchive archive;
};

TEST_F(UnsentHoursTest, ReadsUnsentHoursByUnitDateAndHourWithTheirRunUpToTheLimit) {
    // Saved in neither unit nor time order: c comes before a, and day 11 0:00 before day 10 23:00.
    // The expected list starts with a and turns days 10 and 11 into 2024-01-11 and 2024-01-12.
    const std::int64_t first = save('c', {{11, 0, 4, {}}, {10, 23, 3, kMerged}});
    const std::int64_t second = save('a', {{10, 5, 1, kGapFilled}, {10, 6, 2, {}}});
    // Leaves 6:00 as unit a's one waiting hour, so three of the four saved hours remain: a limit
    // of 2 cuts the list, and 0 gives an empty list, not an unlimited one.
    PlainDb("counts.sqlite").exec("UPDATE hours SET sent = 1 WHERE unit = 'a' AND hour = 5");

    EXPECT_EQ(unsent(), (std::vector<UnsentHour>{
                            test::Utc(UnsentHour{'a', "2024-01-11", 6, 2, {}, second}),
                            test::Utc(UnsentHour{'c', "2024-01-11", 23, 3, kMerged, first}),
                            test::Utc(UnsentHour{'c', "2024-01-12", 0, 4, {}, first})}));
    EXPECT_EQ(unsent(2).size(), 2u);
    EXPECT_TRUE(unsent(0).empty());
}

TEST_F(UnsentHoursTest, MarksTheHoursReadAsSent) {
    save('a', {{10, 5, 1, {}}, {10, 6, 2, kMerged}});
    const std::int64_t runB = save('b', {{10, 5, 7, {}}});

    // The list is sorted by unit, so its last entry is unit b's hour.
    std::vector<UnsentHour> first = unsent();
    first.pop_back(); // unit b stays unsent
    const ArchiveResult marked = archive.markSent(first);
    ASSERT_TRUE(marked.ok) << marked.reason;

    EXPECT_EQ(unsent(),
              (std::vector<UnsentHour>{test::Utc(UnsentHour{'b', "2024-01-11", 5, 7, {}, runB})}));
}

TEST_F(UnsentHoursTest, AnHourSavedAgainAfterItWasReadStaysUnsent) {
    struct Case {
        const char* name;
        WrittenHour again; // unit a's hour 10 5:00, saved again by a new run
    };
    // Hour 5:00 first holds count 1 without marks. The last case saves exactly that again, so the
    // run id alone tells the new save from what was read.
    const Case cases[] = {
        {"OtherCount", {10, 5, 9, {}}},
        {"OtherMarks", {10, 5, 1, kGapFilled}},
        {"OutageSince", {10, 5, 1, {.outage = true}}},
        {"SameValuesNewRun", {10, 5, 1, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one archive; without this, rows of the case before would be read too.
        PlainDb("counts.sqlite").exec("DELETE FROM hours");
        save('a', {{10, 5, 1, {}}, {10, 6, 2, {}}});
        const std::vector<UnsentHour> read = unsent();
        const std::int64_t again = save('a', {c.again});

        // The list still names both hours, but just 6:00 matches its row. The stale 5:00 is passed
        // over and is no error.
        const ArchiveResult marked = archive.markSent(read);
        ASSERT_TRUE(marked.ok) << marked.reason;

        EXPECT_EQ(unsent(), (std::vector<UnsentHour>{test::Utc(UnsentHour{
                                'a', "2024-01-11", 5, c.again.count, c.again.marks, again})}));
    }
}

TEST_F(UnsentHoursTest, AnHourWithoutARunIsMarkedToo) {
    save('a', {{10, 5, 1, {}}});
    // Such an hour is read with run id 0, and marking must still find its row: in SQL a plain =
    // against NULL is not true.
    PlainDb("counts.sqlite").exec("UPDATE hours SET run_id = NULL");
    const std::vector<UnsentHour> read = unsent();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].runId, 0);

    ASSERT_TRUE(archive.markSent(read).ok);
    EXPECT_TRUE(unsent().empty());
}

TEST(UnsentHoursClosedTest, FailsBeforeOpen) {
    CountArchive archive;
    std::vector<UnsentHour> hours;
    for (const ArchiveResult& result :
         {archive.readUnsentHours(10, hours), archive.markSent({UnsentHour{}})}) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("is not open"), std::string::npos) << result.reason;
    }
}

} // namespace
} // namespace valdex
