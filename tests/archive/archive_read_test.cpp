// Reading hours back: streamed by unit, date and hour under a filter, one day of every unit,
// and daily totals.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_hours.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::PlainDb;
using test::ScopedWorkDir;

// The three constants each set a different flag, so marks that were swapped on the way in or out
// would not compare equal.
constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};

// Three units saved out of order, over the turn of the year; unit b's hours are sent.
// Read on 10 February 2024: label day 9 is 10 January, day 364 is 31 December 2023.
class ArchiveReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        std::int64_t run = 0;
        ASSERT_TRUE(archive.beginRun(0, run).ok);
        // Neither the units nor the hours within them are saved in sorted order, so a sorted
        // result must come from the read and not from insertion order. Day 364 lies after today's
        // day 40 and therefore belongs to 2023.
        save(run, 'c', {{364, 23, 5, {}}, {10, 1, 8, {}}, {10, 0, 7, kMerged}});
        save(run, 'a', {{10, 5, 1, kZeroFilled}, {9, 23, 2, {}}, {10, 4, 3, {}}});
        save(run, 'b', {{11, 0, 50, {}}, {10, 4, 100, kGapFilled}});
        PlainDb db("counts.sqlite");
        // Set through a separate connection, straight in the table, so that reads have both sent
        // and unsent hours to tell apart.
        db.exec("UPDATE hours SET sent = 1 WHERE unit = 'b'");
    }

    // Kept void so that ASSERT_TRUE can be used; on failure it leaves only this helper, with the
    // failure recorded.
    void save(std::int64_t run, char unit, std::vector<WrittenHour> hours) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {UnitResult::Saved};
        collection.today = Today{2024, 40};
        collection.hours = std::move(hours);
        const ArchiveResult saved = archive.saveUnit(run, collection);
        ASSERT_TRUE(saved.ok) << saved.reason;
    }

    // Gathers the streamed hours in visiting order, so comparing the result checks the order too.
    // The callback returns true each time because false would end the read early.
    std::vector<ArchivedHour> visitAll(const HourFilter& filter) {
        std::vector<ArchivedHour> hours;
        const ArchiveResult read = archive.forEachHour(filter, [&hours](const ArchivedHour& hour) {
            hours.push_back(hour);
            return true;
        });
        EXPECT_TRUE(read.ok) << read.reason;
        return hours;
    }

    // Must stay above the archive: members are built in this order and destroyed in reverse, so
    // the archive is closed before its folder goes.
    ScopedWorkDir dir;
    CountArchive archive;
};

// The expected rows, numbered within each unit by date and hour: unit a's label day 9 at 23:00
// becomes kA1, ahead of its two hours of 11 January.
const ArchivedHour kA1 = test::Utc(ArchivedHour{"2024-01-10", 23, 2, {}, false, 'a'});
const ArchivedHour kA2 = test::Utc(ArchivedHour{"2024-01-11", 4, 3, {}, false, 'a'});
const ArchivedHour kA3 = test::Utc(ArchivedHour{"2024-01-11", 5, 1, kZeroFilled, false, 'a'});
const ArchivedHour kB1 = test::Utc(ArchivedHour{"2024-01-11", 4, 100, kGapFilled, true, 'b'});
const ArchivedHour kB2 = test::Utc(ArchivedHour{"2024-01-12", 0, 50, {}, true, 'b'});
const ArchivedHour kC1 = test::Utc(ArchivedHour{"2023-12-31", 23, 5, {}, false, 'c'});
const ArchivedHour kC2 = test::Utc(ArchivedHour{"2024-01-11", 0, 7, kMerged, false, 'c'});
const ArchivedHour kC3 = test::Utc(ArchivedHour{"2024-01-11", 1, 8, {}, false, 'c'});

// The unit sorts before the date: kC1 is the oldest hour of all, yet it comes after every hour of
// units a and b.
TEST_F(ArchiveReadTest, ForEachHourVisitsTheFilteredHoursByUnitDateAndHour) {
    struct Case {
        const char* name;
        // First date, last date and unit. Both dates are included, and unit 0 stands for every
        // unit, as does a default filter.
        HourFilter filter;
        std::vector<ArchivedHour> hours;
    };
    const Case cases[] = {
        {"Everything", {}, {kA1, kA2, kA3, kB1, kB2, kC1, kC2, kC3}},
        {"OneUnit", {"0000-01-01", "9999-12-31", 'c'}, {kC1, kC2, kC3}},
        {"OneDateBothEndsIncluded", {"2024-01-11", "2024-01-11", 0}, {kA2, kA3, kB1, kC2, kC3}},
        {"UnitAndRange", {"2024-01-12", "9999-12-31", 'b'}, {kB2}},
        {"AcrossTheYearEnd", {"2023-12-31", "2024-01-10", 0}, {kA1, kC1}},
        {"UnitWithoutHours", {"0000-01-01", "9999-12-31", 'd'}, {}},
        {"RangeBackwards", {"2024-01-12", "2024-01-10", 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visitAll(c.filter), c.hours);
    }
}

TEST_F(ArchiveReadTest, ForEachHourStopsWhenVisitSaysSo) {
    int visited = 0;
    const ArchiveResult read = archive.forEachHour(
        HourFilter{}, [&visited](const ArchivedHour&) { return ++visited < 4; });
    // A stop asked for by the callback is a normal end, not an error.
    EXPECT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(visited, 4);
}

TEST_F(ArchiveReadTest, ReadDayGivesEveryUnitsHoursOfThatDateOnly) {
    std::vector<ArchivedHour> hours;
    ASSERT_TRUE(archive.readDay("2024-01-11", hours).ok);
    EXPECT_EQ(hours, (std::vector<ArchivedHour>{kA2, kA3, kB1, kC2, kC3}));
    // The vector still holds the five hours of the first read; a date without hours must succeed
    // and empty it.
    ASSERT_TRUE(archive.readDay("2024-01-13", hours).ok);
    EXPECT_TRUE(hours.empty());
}

// Each total comes with the fewest store hours any unit with hours that date archived; on
// 2024-01-11 unit a has 04:00 and 05:00, b 04:00 and c 00:00 and 01:00.
TEST_F(ArchiveReadTest, DailyTotalsAddUpTheFilteredUnitsPerDateOldestFirst) {
    struct Case {
        const char* name;
        HourFilter filter;
        StoreHours storeHours;
        std::vector<DailyTotal> totals;
    };
    const Case cases[] = {
        {"EveryUnit",
         {},
         {0, 24},
         {{"2023-12-31", 5, 1},
          {"2024-01-10", 2, 1},
          {"2024-01-11", 119, 1},
          {"2024-01-12", 50, 1}}},
        {"OneUnit",
         {"0000-01-01", "9999-12-31", 'a'},
         {0, 24},
         {{"2024-01-10", 2, 1}, {"2024-01-11", 4, 2}}},
        {"Range",
         {"2024-01-11", "2024-01-12", 0},
         {0, 24},
         {{"2024-01-11", 119, 1}, {"2024-01-12", 50, 1}}},
        {"UnitWithoutStoreHours",
         {"2024-01-11", "2024-01-11", 0},
         {4, 6},
         {{"2024-01-11", 119, 0}}},
        {"OneUnitsStoreHours", {"2024-01-11", "2024-01-11", 'a'}, {4, 6}, {{"2024-01-11", 4, 2}}},
        {"NoHoursInRange", {"2025-01-01", "2025-12-31", 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover row that must be gone afterwards, above all in the case with no hours, where
        // the read succeeds with an empty list.
        std::vector<DailyTotal> totals{{"stale", 1}};
        const ArchiveResult read = archive.readDailyTotals(c.filter, c.storeHours, totals);
        ASSERT_TRUE(read.ok) << read.reason;
        EXPECT_EQ(totals, c.totals);
    }
}

TEST_F(ArchiveReadTest, DailyTotalsRefuseStoreHoursOutsideADay) {
    // One range for each broken rule: a start before 0, an end that is not after the start, and an
    // end past 24. The 0 to 24 used above is the widest range accepted.
    for (const StoreHours storeHours : {StoreHours{-1, 8}, StoreHours{8, 8}, StoreHours{0, 25}}) {
        SCOPED_TRACE(std::to_string(storeHours.start) + " to " + std::to_string(storeHours.end));
        std::vector<DailyTotal> totals{{"stale", 1}};
        const ArchiveResult read = archive.readDailyTotals({}, storeHours, totals);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.reason.find("store hours"), std::string::npos) << read.reason;
        // The output is emptied on refusal too, so a caller cannot take old totals for new ones.
        EXPECT_TRUE(totals.empty());
    }
}

// The first date comes from unit c and the last from unit b, so a span taken from one unit alone
// would fail.
TEST_F(ArchiveReadTest, DateSpanGivesTheFirstAndLastDateOfAnyUnit) {
    std::string first = "stale";
    std::string last = "stale";
    ASSERT_TRUE(archive.readDateSpan(first, last).ok);
    EXPECT_EQ(first, "2023-12-31");
    EXPECT_EQ(last, "2024-01-12");
}

TEST(ArchiveReadEmptyTest, DateSpanOfAnArchiveWithoutHoursIsEmpty) {
    ScopedWorkDir dir;
    CountArchive archive;
    ASSERT_TRUE(archive.open("counts.sqlite").ok);
    std::string first = "stale";
    std::string last = "stale";
    // Having no hours is a success, told apart by two empty strings, which must overwrite what the
    // caller passed in.
    ASSERT_TRUE(archive.readDateSpan(first, last).ok);
    EXPECT_EQ(first, "");
    EXPECT_EQ(last, "");
}

// Needs no work folder, because an archive that was never opened touches no file.
TEST(ArchiveReadClosedTest, EveryReadFailsBeforeOpen) {
    CountArchive archive;
    std::vector<ArchivedHour> hours;
    std::vector<DailyTotal> totals;
    std::string first;
    std::string last;
    // All four reads run while the list is being built, before the first check; the list then
    // keeps their results alive for the loop.
    for (const ArchiveResult& result :
         {archive.forEachHour({}, [](const ArchivedHour&) { return true; }),
          archive.readDay("2024-01-01", hours), archive.readDailyTotals({}, {}, totals),
          archive.readDateSpan(first, last)}) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("is not open"), std::string::npos) << result.reason;
    }
}

} // namespace
} // namespace valdex
