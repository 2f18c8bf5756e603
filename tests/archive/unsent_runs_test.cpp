// The local side of forwarding runs: which runs wait to be sent (those that are over), read with
// their units, and marking them sent only while they still hold what was read.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;

constexpr CalTime kNight = 1'704'940'200; // 2024-01-11 02:30:00 UTC

class UnsentRunsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ArchiveResult opened = archive.open("counts.sqlite");
        ASSERT_TRUE(opened.ok) << opened.reason;
    }

    std::int64_t begin(CalTime at) {
        std::int64_t run = 0;
        const ArchiveResult begun = archive.beginRun(at, run);
        EXPECT_TRUE(begun.ok) << begun.reason;
        return run;
    }

    void end(std::int64_t run, CalTime at, const std::string& found = "ab",
             const std::string& errors = "") {
        const ArchiveResult ended = archive.endRun(run, at, found, errors);
        EXPECT_TRUE(ended.ok) << ended.reason;
    }

    void addUnit(std::int64_t run, char unit, UnitResult result, CalTime clockReadAt = 0) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {result};
        collection.clockReadAt = clockReadAt;
        collection.clockErrorMinutes = -3;
        const ArchiveResult saved = archive.saveUnit(run, collection);
        EXPECT_TRUE(saved.ok) << saved.reason;
    }

    std::vector<UnsentRun> unsent(std::size_t limit = 100) {
        std::vector<UnsentRun> runs;
        const ArchiveResult read = archive.readUnsentRuns(limit, runs);
        EXPECT_TRUE(read.ok) << read.reason;
        return runs;
    }

    std::vector<std::int64_t> unsentIds() {
        std::vector<std::int64_t> ids;
        for (const UnsentRun& run : unsent())
            ids.push_back(run.id);
        std::int64_t count = -1;
        EXPECT_TRUE(archive.unsentRunCount(count).ok);
        EXPECT_EQ(count, static_cast<std::int64_t>(ids.size()));
        return ids;
    }

    ScopedWorkDir dir;
    CountArchive archive;
};

// A run goes once it is over: when it ended, or when a later run began without it ending (the
// program died). The newest run, still going, waits; a run without a start never goes.
TEST_F(UnsentRunsTest, OnlyRunsThatAreOverWait) {
    const std::int64_t ended = begin(kNight);
    end(ended, kNight + 60);
    const std::int64_t died = begin(kNight + 86400);
    const std::int64_t noStart = begin(0);
    end(noStart, kNight + 86500);
    const std::int64_t going = begin(kNight + 2 * 86400);

    EXPECT_EQ(unsentIds(), (std::vector<std::int64_t>{ended, died}));

    end(going, kNight + 2 * 86400 + 60);
    EXPECT_EQ(unsentIds(), (std::vector<std::int64_t>{ended, died, going}));
    EXPECT_EQ(unsent(2).size(), 2u);
}

TEST_F(UnsentRunsTest, ReadsEachRunWithItsUnitsByLetter) {
    const std::int64_t run = begin(kNight);
    addUnit(run, 'c', UnitResult::NoAnswer);
    addUnit(run, 'a', UnitResult::Saved, kNight + 5);
    end(run, kNight + 60, "ac", "c: no answer\n");
    const std::int64_t open = begin(kNight + 86400);
    addUnit(open, 'a', UnitResult::Saved, kNight + 86405);

    UnsentRunUnit a{'a', "saved", "", false, "2024-01-11 02:30:05", -3, 0};
    UnsentRunUnit c{'c', "no_answer", "", false, "", -3, 0};
    EXPECT_EQ(
        unsent(),
        (std::vector<UnsentRun>{
            {run, "2024-01-11 02:30:00", "2024-01-11 02:31:00", "ac", "c: no answer\n", {a, c}}}));
}

// What was read is marked; a run that ended or gained a unit since then holds more than the
// central archive got, and goes again.
TEST_F(UnsentRunsTest, MarksOnlyRunsUnchangedSinceTheyWereRead) {
    const std::int64_t first = begin(kNight);
    end(first, kNight + 60);
    const std::int64_t gainsUnit = begin(kNight + 86400);
    end(gainsUnit, kNight + 86460);
    const std::int64_t endsLater = begin(kNight + 2 * 86400);
    begin(kNight + 3 * 86400);
    const std::vector<UnsentRun> read = unsent();
    ASSERT_EQ(read.size(), 3u);

    addUnit(gainsUnit, 'b', UnitResult::NotFound);
    end(endsLater, kNight + 2 * 86400 + 60);
    const ArchiveResult marked = archive.markRunsSent(read);
    ASSERT_TRUE(marked.ok) << marked.reason;

    EXPECT_EQ(unsentIds(), (std::vector<std::int64_t>{gainsUnit, endsLater}));
    ASSERT_TRUE(archive.markRunsSent(unsent()).ok);
    EXPECT_TRUE(unsentIds().empty());
    EXPECT_EQ(PlainDb("counts.sqlite").scalar("SELECT COUNT(*) FROM runs WHERE sent = 1").toInt(),
              3);
}

TEST(UnsentRunsClosedTest, FailsBeforeOpen) {
    CountArchive archive;
    std::vector<UnsentRun> runs;
    std::int64_t count = 0;
    for (const ArchiveResult& result :
         {archive.readUnsentRuns(10, runs), archive.markRunsSent({UnsentRun{}}),
          archive.unsentRunCount(count)}) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("is not open"), std::string::npos) << result.reason;
    }
}

} // namespace
} // namespace valdex
