// Each unit's health for the units table: the latest collection and clock error, the run figures
// of a period, and the days the sensor counted nobody during store hours.
#include "archive/count_archive.h"
#include "plain_db.h"
#include "tests/support/calendar.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

using test::LocalTime;
using test::PlainDb;
using test::ScopedWorkDir;

// Labels are read on 10 February 2024: label day 31 is 1 February, day 37 is 7 February.
constexpr Today kToday{2024, 40};
// 1 to 7 February, store hours 8 to 21.
const HealthPeriod kFebruaryWeek{"2024-02-01", "2024-02-07"};

// Hours 8 to 20 of the label day, all 0: a dead day under the store hours 8 to 21.
std::vector<WrittenHour> ZeroDay(int day) {
    std::vector<WrittenHour> hours;
    for (int hour = 8; hour < 21; ++hour)
        hours.push_back({day, hour, 0, {}});
    return hours;
}

// The hours with `changed` in place of the hour of the same day and time, or added.
std::vector<WrittenHour> With(std::vector<WrittenHour> hours, const WrittenHour& changed) {
    std::erase_if(hours, [&changed](const WrittenHour& hour) {
        return hour.day == changed.day && hour.hour == changed.hour;
    });
    hours.push_back(changed);
    return hours;
}

std::vector<WrittenHour> Without(std::vector<WrittenHour> hours, int hourOfDay) {
    std::erase_if(hours, [hourOfDay](const WrittenHour& hour) { return hour.hour == hourOfDay; });
    return hours;
}

std::vector<WrittenHour> Join(std::vector<WrittenHour> first,
                              const std::vector<WrittenHour>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A unit's part of a run without a clock reading, its labels dated by kToday.
UnitCollection Outcome(char unit, UnitOutcome outcome, int powerOutages = 0,
                       std::vector<WrittenHour> hours = {}) {
    UnitCollection collection;
    collection.unit = unit;
    collection.outcome = outcome;
    collection.powerOutages = powerOutages;
    collection.hours = std::move(hours);
    collection.today = kToday;
    return collection;
}

UnitCollection ClockRead(UnitCollection collection, CalTime at, int errorMinutes) {
    collection.clockReadAt = at;
    collection.clockErrorMinutes = errorMinutes;
    return collection;
}

class ArchiveHealthTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(archive.open("counts.sqlite").ok); }

    std::int64_t run(CalTime startedAt) {
        std::int64_t id = 0;
        const ArchiveResult begun = archive.beginRun(startedAt, id);
        EXPECT_TRUE(begun.ok) << begun.reason;
        return id;
    }

    void save(std::int64_t runId, const UnitCollection& collection) {
        const ArchiveResult saved = archive.saveUnit(runId, collection);
        ASSERT_TRUE(saved.ok) << saved.reason;
    }

    std::vector<UnitHealth> read(const HealthPeriod& period) {
        std::vector<UnitHealth> units;
        const ArchiveResult result = archive.readUnitHealth(period, units);
        EXPECT_TRUE(result.ok) << result.reason;
        return units;
    }

    ScopedWorkDir dir;
    CountArchive archive;
};

// Runs just before, at both ends of and just after the week. The latest collection and clock
// error come from the whole history; the run figures from the runs started in the week only.
// A unit not found is a run without an answer as much as one that stopped answering.
TEST_F(ArchiveHealthTest, RunFiguresCountTheRunsStartedInThePeriod) {
    const std::int64_t before = run(LocalTime(2024, 1, 31, 23, 59));
    save(before, Outcome('a', {UnitResult::NotSaved}));
    save(before, Outcome('b', {UnitResult::NoAnswer}));
    save(before, Outcome('f', {UnitResult::NotFound}));

    const std::int64_t first = run(LocalTime(2024, 2, 1, 0, 0));
    save(first, ClockRead(Outcome('a', {UnitResult::Saved}, 0, {{31, 0, 5, {}}}),
                          LocalTime(2024, 2, 1, 0, 1), 3));
    save(first, Outcome('b', {UnitResult::NoAnswer}));
    save(first, Outcome('c', {UnitResult::FormatError}));
    save(first, Outcome('d', {UnitResult::Imported}, 0, {{31, 9, 7, {}}}));
    save(first, Outcome('f', {UnitResult::NotFound}));

    const std::int64_t last = run(LocalTime(2024, 2, 7, 23, 59));
    save(last, ClockRead(Outcome('a', {UnitResult::NotSaved}), LocalTime(2024, 2, 7, 23, 59), -5));
    save(last, ClockRead(Outcome('b', {UnitResult::SavedRaw}, 0, {{37, 9, 1, {}}}),
                         LocalTime(2024, 2, 7, 23, 59), 0));
    // A saved run that did not read the clock tells when it started.
    save(last, Outcome('e', {UnitResult::Saved}, 0, {{37, 9, 1, {}}}));
    save(last, Outcome('f', {UnitResult::NotFound}));

    const std::int64_t after = run(LocalTime(2024, 2, 8, 0, 0));
    save(after, Outcome('a', {UnitResult::NoAnswer}));
    save(after, Outcome('b', {UnitResult::NoAnswer}));
    save(after, Outcome('f', {UnitResult::NotFound}));

    const std::vector<UnitHealth> expected{
        {'a', "2024-02-01 00:01:00", true, -5, 0, 1, 0, 0},
        {'b', "2024-02-07 23:59:00", true, 0, 0, 0, 1, 0},
        {'c', "", false, 0, 0, 1, 0, 0},
        {'d', "", false, 0, 0, 0, 0, 0},
        {'e', "2024-02-07 23:59:00", false, 0, 0, 0, 0, 0},
        {'f', "", false, 0, 0, 0, 2, 0},
    };
    EXPECT_EQ(read(kFebruaryWeek), expected);
}

// The same outage collected twice, and collected again at once (every hour overlap, so the run
// archives none), counted 3 power outages from the runs' figures. Now each hour of the period
// with a power outage counts once, whatever the runs said.
TEST_F(ArchiveHealthTest, OutagesAreCountedByTheHourNotByTheRun) {
    constexpr HourMarks kOutage{.outage = true};
    constexpr HourMarks kZeroedOutage{.zeroFilled = true, .outage = true};
    const std::vector<WrittenHour> night{{33, 6, 4, {}}, {33, 7, 0, kOutage}, {33, 8, 9, {}}};
    save(run(LocalTime(2024, 2, 3, 4, 35)),
         Outcome('a', {UnitResult::Saved, Verdict::Gap}, 1, night));
    save(run(LocalTime(2024, 2, 3, 4, 40)), Outcome('a', {UnitResult::Saved, Verdict::Overlap}, 1));
    save(run(LocalTime(2024, 2, 4, 4, 35)),
         Outcome('a', {UnitResult::Saved}, 1, With(night, {33, 9, 0, kZeroedOutage})));
    // One before the period, and another unit's.
    save(run(LocalTime(2024, 2, 4, 4, 35)),
         Outcome('a', {UnitResult::Saved}, 1, {{30, 12, 0, kZeroedOutage}}));
    save(run(LocalTime(2024, 2, 4, 4, 35)),
         Outcome('b', {UnitResult::Saved}, 1, {{34, 12, 3, kOutage}}));

    const std::vector<UnitHealth> units = read(kFebruaryWeek);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].powerOutages, 2);
    EXPECT_EQ(units[1].powerOutages, 1);
}

// One unit per case, each with one run: a day counts when every store hour is archived, 0 and
// as counted.
TEST_F(ArchiveHealthTest, DeadSensorDaysNeedEveryStoreHourCountedAsZero) {
    struct Case {
        const char* name;
        char unit;
        std::vector<WrittenHour> hours;
        int deadDays;
    };
    const Case cases[] = {
        {"AllStoreHoursZero", 'a', ZeroDay(33), 1},
        {"OneStoreHourCounted", 'b', With(ZeroDay(33), {33, 12, 1, {}}), 0},
        {"GapFilledHour", 'c', With(ZeroDay(33), {33, 12, 0, {false, false, true}}), 0},
        {"ZeroFilledHour", 'd', With(ZeroDay(33), {33, 12, 0, {true, false, false}}), 0},
        {"MergedHour", 'e', With(ZeroDay(33), {33, 12, 0, {false, true, false}}), 0},
        {"LastStoreHourMissing", 'f', Without(ZeroDay(33), 20), 0},
        {"HoursOutsideStoreHoursIgnored", 'g',
         Join(ZeroDay(33), {{33, 7, 50, {}}, {33, 21, 9, {}}, {33, 22, 0, {false, false, true}}}),
         1},
        {"DatesOutsideThePeriod", 'h', Join(ZeroDay(30), ZeroDay(38)), 0},
        {"BothEndsOfThePeriod", 'i', Join(ZeroDay(31), ZeroDay(37)), 2},
        {"OutageHour", 'j', With(ZeroDay(33), {33, 12, 0, {.outage = true}}), 0},
    };
    const std::int64_t id = run(LocalTime(2024, 2, 10, 6, 0));
    for (const Case& c : cases)
        save(id, Outcome(c.unit, {UnitResult::Saved}, 0, c.hours));

    const std::vector<UnitHealth> units = read(kFebruaryWeek);
    ASSERT_EQ(units.size(), std::size(cases));
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(units[i].unit, cases[i].unit);
        EXPECT_EQ(units[i].deadSensorDays, cases[i].deadDays);
    }
}

TEST_F(ArchiveHealthTest, StoreHoursFollowThePeriod) {
    save(run(LocalTime(2024, 2, 10, 6, 0)),
         Outcome('a', {UnitResult::Saved}, 0, Join(ZeroDay(33), {{33, 21, 4, {}}})));
    struct Case {
        const char* name;
        int start;
        int end;
        int deadDays;
    };
    const Case cases[] = {
        {"Default", 8, 21, 1},
        {"CountedHourInside", 8, 22, 0},
        {"NarrowerStillAllZero", 10, 12, 1},
        {"HoursNotArchived", 0, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UnitHealth> units =
            read({kFebruaryWeek.fromDate, kFebruaryWeek.toDate, c.start, c.end});
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].deadSensorDays, c.deadDays);
    }
}

// A unit with archived hours but no runs, long before the period, still has its row.
TEST_F(ArchiveHealthTest, UnitsWithHoursOnlyAreListedInLetterOrder) {
    save(run(LocalTime(2024, 2, 2, 6, 0)), Outcome('m', {UnitResult::NoAnswer}));
    {
        PlainDb db("counts.sqlite");
        db.exec("INSERT INTO hours(unit, start, date, hour, utc_offset, count, zero_filled,"
                " merged, gap_filled) VALUES('c', 1577869200, '2020-01-01', 9, 0, 1, 0, 0, 0)");
    }
    const std::vector<UnitHealth> expected{
        {'c', "", false, 0, 0, 0, 0, 0},
        {'m', "", false, 0, 0, 0, 1, 0},
    };
    EXPECT_EQ(read(kFebruaryWeek), expected);
}

TEST_F(ArchiveHealthTest, AnEmptyArchiveHasNoUnits) {
    std::vector<UnitHealth> units{UnitHealth{}};
    ASSERT_TRUE(archive.readUnitHealth(kFebruaryWeek, units).ok);
    EXPECT_TRUE(units.empty());
}

TEST_F(ArchiveHealthTest, StoreHoursOutsideADayAreRefused) {
    const std::pair<int, int> refused[] = {{-1, 8}, {8, 8}, {9, 8}, {0, 25}};
    for (const auto& [start, end] : refused) {
        SCOPED_TRACE(std::to_string(start) + " to " + std::to_string(end));
        std::vector<UnitHealth> units{UnitHealth{}};
        const ArchiveResult result =
            archive.readUnitHealth({"2024-02-01", "2024-02-07", start, end}, units);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("counts.sqlite: "), std::string::npos) << result.reason;
        EXPECT_NE(result.reason.find("store hours"), std::string::npos) << result.reason;
        EXPECT_TRUE(units.empty());
    }
}

TEST(ArchiveHealthClosedTest, FailsBeforeOpen) {
    CountArchive archive;
    std::vector<UnitHealth> units;
    const ArchiveResult result = archive.readUnitHealth(kFebruaryWeek, units);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("is not open"), std::string::npos) << result.reason;
}

} // namespace
} // namespace valdex
