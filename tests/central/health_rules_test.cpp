// The health rules read from a real central database: each fires exactly when its threshold is
// passed, and closed days never make one fire.
#include "archive/central_schema.h"
#include "archive/central_uri.h"
#include "central/health_rules.h"
#include "tests/support/postgres_server.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace valdex {
namespace {

using test::PostgresServer;

// Thursday 2026-12-17 12:00 UTC, 13:00 in Berlin.
constexpr UnixTime kNow = 1797508800;

// Bits from..to-1 of a unit-day mask.
int HourBits(int from, int to) {
    // Bit h stands for hour h, and the end is not included: HourBits(8, 21) sets bits 8 to 20, the
    // 13 hours of a store open from 8 to 21, and HourBits(12, 13) sets only bit 12.
    return (1 << to) - (1 << from);
}

std::vector<std::string> Names(const std::vector<HealthRule>& rules) {
    std::vector<std::string> names;
    for (HealthRule rule : rules)
        names.emplace_back(HealthRuleName(rule));
    return names;
}

// Every test has a PostgreSQL server of its own with the schema in place. The helpers write rows
// straight into the tables, and read then evaluates the rules over them as of kNow.
class HealthRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_TRUE(ReadCentralUri(server.uri(), address).ok);
        // This session serves only to create the schema and ends with SetUp; read opens a new one
        // each time.
        CentralSession session(address, limits());
        ASSERT_TRUE(session.open().ok);
        const ArchiveResult prepared = PrepareCentralSchema(session);
        ASSERT_TRUE(prepared.ok) << prepared.reason;
    }

    // The deadline is a point in time counted from this call, so each session asks for fresh
    // limits instead of sharing one set.
    static SessionLimits limits() {
        return {std::chrono::steady_clock::now() + std::chrono::seconds(60),
                std::chrono::seconds(60)};
    }

    void sql(const std::string& statement) {
        std::string output;
        ASSERT_TRUE(server.query(statement, output)) << statement << "\n" << output;
    }

    // A Berlin store open 08-21 by default, last forwarded at `lastForward` (SQL text), with
    // units a and b.
    void addStore(const std::string& store, const std::string& lastForward) {
        // lastForward goes in without added quotes, so that it can be NULL; a time has to bring
        // its own, as in "'2026-12-17 02:00Z'".
        sql("INSERT INTO valdex_stores(store, time_zone, default_opens, default_closes,"
            " last_forward_at) VALUES('" +
            store + "', 'Europe/Berlin', 8, 21, " + lastForward + ")");
        sql("INSERT INTO valdex_store_units(store, unit) VALUES('" + store + "', 'a'), ('" + store +
            "', 'b')");
    }

    // Run `id` of the store, started `daysAgo` days before now, with unit a's result and clock
    // error (SQL text, NULL allowed) and unit b saved; an empty result leaves a out.
    void addRun(int id, int daysAgo, const std::string& resultOfA,
                const std::string& clockErrorOfA = "NULL") {
        // Runs always go to the store "north", which a test must have added before.
        const std::string run = "'north', " + std::to_string(id);
        // The 36000 seconds put the start 10 hours before noon UTC: a run of one day ago starts on
        // 2026-12-16 at 02:00 UTC, 03:00 in Berlin.
        sql("INSERT INTO valdex_runs(store, run_id, started_at, ended_at, units_found,"
            " error_lines, error_text) VALUES(" +
            run + ", to_timestamp(" + std::to_string(kNow - daysAgo * 86400 - 36000) +
            "), NULL, 'ab', 0, '')");
        if (!resultOfA.empty())
            sql("INSERT INTO valdex_run_units(store, run_id, unit, result, outages_not_corrected,"
                " clock_error_min, power_outages) VALUES(" +
                run + ", 'a', '" + resultOfA + "', false, " + clockErrorOfA + ", 0)");
        sql("INSERT INTO valdex_run_units(store, run_id, unit, result, outages_not_corrected,"
            " clock_error_min, power_outages) VALUES(" +
            run + ", 'b', 'saved', false, 0, 0)");
    }

    void addUnitDay(char unit, const std::string& date, int present, int counted, int flagged) {
        // No column names are given, so the values must stay in the order of the table's columns.
        // The last three are masks with one bit for each hour.
        sql("INSERT INTO valdex_unit_days VALUES('north', '" + std::string(1, unit) + "', '" +
            date + "', " + std::to_string(present) + ", " + std::to_string(counted) + ", " +
            std::to_string(flagged) + ")");
    }

    // An outage hour of unit a starting at the given instant (SQL text).
    void addOutageHour(const std::string& start) {
        // The local date and hour are worked out from the instant: 2026-12-15 10:00Z becomes the
        // 15th, hour 11. The offset is fixed at 60 minutes, so only instants in Berlin's winter
        // time fit.
        sql("INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged,"
            " gap_filled, outage, start, utc_offset, time_zone) SELECT 'north', 'a',"
            " (s AT TIME ZONE 'Europe/Berlin')::date,"
            " EXTRACT(HOUR FROM s AT TIME ZONE 'Europe/Berlin'), 0, false, false, false, true, s,"
            " 60, 'Europe/Berlin' FROM (SELECT timestamptz '" +
            start + "' AS s) start");
    }

    // The rules get kNow and not the clock, so the results do not depend on the day the tests run.
    ChainHealth read(const HealthThresholds& thresholds = {}) {
        CentralSession session(address, limits());
        EXPECT_TRUE(session.open().ok);
        ChainHealth health;
        const ArchiveResult result = ReadChainHealth(session, kNow, thresholds, health);
        EXPECT_TRUE(result.ok) << result.reason;
        return health;
    }

    // The rules that fire for unit a of the only store.
    std::vector<std::string> rulesOfA() {
        // Returns a text that no rule has when the data is not as expected, so a missing store or
        // unit cannot pass for the empty list of a unit without faults.
        const ChainHealth health = read();
        if (health.stores.size() != 1 || health.stores[0].units.empty())
            return {"no unit a"};
        return Names(health.stores[0].units[0].firing);
    }

    PostgresServer server;
    CentralAddress address;
};

TEST_F(HealthRulesTest, ASilentStoreCountsOnlyTheOpenHoursSinceItsLastForwarding) {
    struct Case {
        const char* name;
        const char* lastForward;
        std::vector<std::string> calendar; // statements after the store exists
        int silentOpenHours;
    };
    // 2026-12-16 is a Wednesday, weekday 3. From Tuesday's opening on, the hours are 13 + 13 + 5 =
    // 31; with Wednesday closed they are 13 + 0 + 5 = 18, and with Wednesday open from 10 to 12
    // they are 13 + 2 + 5 = 20. For a store that never forwarded, the first day gives 8 hours from
    // 13:00, then come 13 full days and 5 hours today: 8 + 169 + 5 = 182.
    const std::vector<Case> cases = {
        // 03:00 to 13:00 in Berlin: 08-13 open.
        {"ForwardedLastNight", "'2026-12-17 02:00Z'", {}, 5},
        // Tuesday 03:00 on: 13 + 13 + 5.
        {"ForwardedTwoNightsAgo", "'2026-12-15 02:00Z'", {}, 31},
        {"ClosedBothDaysSince",
         "'2026-12-15 02:00Z'",
         {"INSERT INTO valdex_closed_days VALUES('north', '2026-12-15', 'Refit'),"
          " ('north', '2026-12-16', 'Refit')"},
         5},
        {"ClosedOnWednesdays",
         "'2026-12-15 02:00Z'",
         {"INSERT INTO valdex_opening_hours VALUES('north', 3, NULL, NULL)"},
         18},
        {"ShortHoursOnWednesdays",
         "'2026-12-15 02:00Z'",
         {"INSERT INTO valdex_opening_hours VALUES('north', 3, 10, 12)"},
         20},
        // Two weeks back at most: 14 days of 13 open hours.
        {"NeverForwarded", "NULL", {}, 14 * 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and the name "north". They rely on the store's units,
        // calendar and runs going with it, or one case's closed days would count in the next.
        sql("DELETE FROM valdex_stores");
        addStore("north", c.lastForward);
        // The calendar rows name the store, so they come after it.
        for (const std::string& statement : c.calendar)
            sql(statement);
        const ChainHealth health = read();
        ASSERT_EQ(health.stores.size(), 1u);
        EXPECT_EQ(health.stores[0].silentOpenHours, c.silentOpenHours);
        // The expectation follows the default threshold, so the case still holds when that number
        // changes. The comparison is strict: a store silent for exactly that many hours does not
        // fire.
        const bool fires = c.silentOpenHours > HealthThresholds{}.silentStoreOpenHours;
        EXPECT_EQ(Names(health.stores[0].firing),
                  fires ? std::vector<std::string>{"silent_store"} : std::vector<std::string>{});
    }
}

TEST_F(HealthRulesTest, TheCalendarSaysWhetherTheStoreIsOpenNow) {
    addStore("north", "'2026-12-17 02:00Z'");
    addStore("south", "'2026-12-17 02:00Z'");
    sql("INSERT INTO valdex_closed_days VALUES('south', '2026-12-17', 'Stocktaking')");
    const ChainHealth health = read();
    ASSERT_EQ(health.stores.size(), 2u);
    // It is 13:00 in Berlin, within the default hours of 8 to 21. South has the same hours and is
    // shut only by its closed day.
    EXPECT_TRUE(health.stores[0].openNow);
    EXPECT_FALSE(health.stores[0].closedToday);
    EXPECT_FALSE(health.stores[1].openNow);
    EXPECT_EQ(health.stores[1].closedToday, "Stocktaking");
    // Forwarded at 02:00 UTC, 10 hours before noon.
    EXPECT_EQ(health.stores[0].lastForwardAt, kNow - 10 * 3600);
}

TEST_F(HealthRulesTest, RunRulesFireOnTheStoresNewestRunsInARow) {
    struct Case {
        const char* name;
        std::vector<std::string> resultsOfA; // oldest first, one run a day up to yesterday
        std::vector<std::string> rules;
    };
    // Three runs in a row are needed, and no_answer and not_found count together towards them.
    // After a not_found, runs that leave the unit out continue the row, so one not_found and two
    // absences make three. Results that were not saved form a row of their own: mixed with a
    // no_answer, neither row reaches three.
    const std::vector<Case> cases = {
        {"NoAnswerThreeTimes",
         {"saved", "no_answer", "not_found", "no_answer"},
         {"unit_not_answering"}},
        {"AnsweredBetween", {"no_answer", "no_answer", "saved", "no_answer"}, {}},
        {"OnlyTwoRuns", {"no_answer", "no_answer"}, {}},
        // A unit not found is no longer called by the runs after.
        {"NotCalledAfterItWasNotFound", {"saved", "not_found", "", ""}, {"unit_not_answering"}},
        {"NotCalledButAnsweredSince", {"not_found", "", "saved"}, {}},
        {"NotSavedThreeTimes", {"not_saved", "format_error", "not_saved"}, {"counts_not_saved"}},
        {"NotSavedAndNoAnswerMixed", {"not_saved", "no_answer", "not_saved"}, {}},
        {"AllSaved", {"saved", "saved_raw", "imported"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM valdex_stores");
        addStore("north", "'2026-12-17 02:00Z'");
        // Counts down to 1 while the run ids count up, so that the highest id is also the newest:
        // four results start 4, 3, 2 and 1 days ago.
        int daysAgo = static_cast<int>(c.resultsOfA.size());
        for (std::size_t run = 0; run < c.resultsOfA.size(); ++run)
            addRun(static_cast<int>(run) + 1, daysAgo--, c.resultsOfA[run]);
        EXPECT_EQ(rulesOfA(), c.rules);
    }
}

TEST_F(HealthRulesTest, ClockDriftTakesTheNewestRunThatReadTheClock) {
    struct Case {
        const char* name;
        const char* olderError;
        const char* newerError;
        bool fires;
    };
    // The sign does not matter, as -12 fires, and the limit must be passed: 10 does not fire. When
    // the newest run has no reading, the older 12 still counts.
    const Case cases[] = {
        {"MendedSince", "30", "2", false},
        {"DriftedNow", "2", "-12", true},
        {"NewestDidNotReadIt", "12", "NULL", true},
        {"AtTheThreshold", "0", "10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM valdex_stores");
        addStore("north", "'2026-12-17 02:00Z'");
        // Both runs are saved, so none of the run rules can add to the list, which is compared as
        // a whole.
        addRun(1, 2, "saved", c.olderError);
        addRun(2, 1, "saved", c.newerError);
        EXPECT_EQ(rulesOfA(),
                  c.fires ? std::vector<std::string>{"clock_drift"} : std::vector<std::string>{});
    }
}

TEST_F(HealthRulesTest, PowerOutagesFireWhenRepeatedOnOpenDays) {
    struct Case {
        const char* name;
        std::vector<std::string> outageStarts;
        bool closedOn15th;
        bool fires;
    };
    // What counts is different dates, not hours: two hours on the 16th are one date. With the 15th
    // closed, two dates shrink to one, and an outage of 1 December, 16 days back, is too old to
    // count.
    const std::vector<Case> cases = {
        {"TwoDates", {"2026-12-15 10:00Z", "2026-12-16 10:00Z"}, false, true},
        {"OneDateManyHours", {"2026-12-16 09:00Z", "2026-12-16 10:00Z"}, false, false},
        {"OneOfThemLongAgo", {"2026-12-01 10:00Z", "2026-12-16 10:00Z"}, false, false},
        {"OneOnAClosedDay", {"2026-12-15 10:00Z", "2026-12-16 10:00Z"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM valdex_stores");
        // The hours are cleared on their own, as the outages of the first case would otherwise
        // make the next ones fire.
        sql("DELETE FROM valdex_hours");
        addStore("north", "'2026-12-17 02:00Z'");
        if (c.closedOn15th)
            sql("INSERT INTO valdex_closed_days VALUES('north', '2026-12-15', 'Power work')");
        for (const std::string& start : c.outageStarts)
            addOutageHour(start);
        EXPECT_EQ(rulesOfA(),
                  c.fires ? std::vector<std::string>{"power_outages"} : std::vector<std::string>{});
    }
}

TEST_F(HealthRulesTest, ADeadSensorCountedNothingInTheOpenHoursOfTheNewestOpenDay) {
    // The masks for a full day's records and for the default opening hours; the cases below
    // combine them or take hours out.
    const int allDay = HourBits(0, 24);
    const int open = HourBits(8, 21);
    struct UnitDay {
        char unit;
        const char* date;
        // Masks of hours: present for those with a record, counted for those in which something
        // was counted, and flagged for those whose zero proves nothing, such as a zero-filled
        // hour.
        int present, counted, flagged;
    };
    struct Case {
        const char* name;
        std::vector<UnitDay> days;
        std::vector<std::string> calendar;
        bool fires;
    };
    // A zero day accuses unit a only when unit b counted during the same open hours; if both are
    // at zero, the store may just have been empty. Every open hour must also be present and
    // unflagged. A closed day, or one whose open hours have not arrived, is passed over for the
    // day before. With Wednesday open from 10 to 18, a's count in hour 9 falls before opening and
    // does not save it.
    const std::vector<Case> cases = {
        {"ZeroWhileTheOtherCounted",
         {{'a', "2026-12-16", allDay, 0, 0}, {'b', "2026-12-16", allDay, open, 0}},
         {},
         true},
        {"BothZero",
         {{'a', "2026-12-16", allDay, 0, 0}, {'b', "2026-12-16", allDay, 0, 0}},
         {},
         false},
        {"CountedOnlyAfterClosing",
         {{'a', "2026-12-16", allDay, HourBits(21, 23), 0}, {'b', "2026-12-16", allDay, open, 0}},
         {},
         true},
        {"AZeroFilledHour",
         {{'a', "2026-12-16", allDay, 0, HourBits(12, 13)}, {'b', "2026-12-16", allDay, open, 0}},
         {},
         false},
        {"AnOpenHourMissing",
         {{'a', "2026-12-16", allDay & ~HourBits(12, 13), 0, 0},
          {'b', "2026-12-16", allDay, open, 0}},
         {},
         false},
        {"TheZeroDayWasClosed",
         {{'a', "2026-12-16", allDay, 0, 0},
          {'b', "2026-12-16", allDay, 0, 0},
          {'a', "2026-12-15", allDay, open, 0},
          {'b', "2026-12-15", allDay, open, 0}},
         {"INSERT INTO valdex_closed_days VALUES('north', '2026-12-16', 'Holiday')"},
         false},
        {"ZeroInTheWeekdaysOwnHours",
         {{'a', "2026-12-16", allDay, HourBits(9, 10), 0},
          {'b', "2026-12-16", allDay, HourBits(10, 18), 0}},
         {"INSERT INTO valdex_opening_hours VALUES('north', 3, 10, 18)"},
         true},
        {"AnOlderDeadDayIsNotNow",
         {{'a', "2026-12-15", allDay, 0, 0},
          {'b', "2026-12-15", allDay, open, 0},
          {'a', "2026-12-16", allDay, open, 0},
          {'b', "2026-12-16", allDay, open, 0}},
         {},
         false},
        // Before the night's forwarding, yesterday holds only its first hours.
        {"TheNewestDayNotInYet",
         {{'a', "2026-12-15", allDay, 0, 0},
          {'b', "2026-12-15", allDay, open, 0},
          {'a', "2026-12-16", HourBits(0, 3), 0, 0},
          {'b', "2026-12-16", HourBits(0, 3), 0, 0}},
         {},
         true},
        // Today is not over: it is never the day looked at.
        {"ZeroSoFarToday",
         {{'a', "2026-12-17", allDay, 0, 0}, {'b', "2026-12-17", allDay, open, 0}},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM valdex_stores");
        // Unit days are cleared separately from the stores, so that no case sees the days of the
        // one before.
        sql("DELETE FROM valdex_unit_days");
        addStore("north", "'2026-12-17 02:00Z'");
        for (const std::string& statement : c.calendar)
            sql(statement);
        for (const UnitDay& day : c.days)
            addUnitDay(day.unit, day.date, day.present, day.counted, day.flagged);
        EXPECT_EQ(rulesOfA(),
                  c.fires ? std::vector<std::string>{"dead_sensor"} : std::vector<std::string>{});
    }
}

TEST_F(HealthRulesTest, UnitsAndRunsBelongToTheirOwnStore) {
    addStore("north", "'2026-12-17 02:00Z'");
    addStore("south", "'2026-12-17 02:00Z'");
    // Runs 1, 2 and 3 start 3, 2 and 1 days ago, all for north, with unit a not answering and unit
    // b saved.
    for (int id = 1; id <= 3; ++id)
        addRun(id, 4 - id, "no_answer", "1");
    sql("UPDATE valdex_store_units SET last_hour_start = '2026-12-16 20:00Z' WHERE store = 'north'"
        " AND unit = 'a'");
    const ChainHealth health = read();
    ASSERT_EQ(health.stores.size(), 2u);
    const StoreHealthState& north = health.stores[0];
    ASSERT_EQ(north.units.size(), 2u);
    EXPECT_EQ(Names(north.units[0].firing), std::vector<std::string>{"unit_not_answering"});
    EXPECT_EQ(north.units[0].lastResult, "no_answer");
    EXPECT_EQ(north.units[0].clockErrorMinutes, 1);
    // 20:00 UTC on the day before is 16 hours before noon.
    EXPECT_EQ(north.units[0].lastHourStart, kNow - 16 * 3600);
    EXPECT_EQ(north.incompleteRuns7d, 3);
    EXPECT_EQ(north.completeRuns7d, 0);
    // South has units but no runs. That must not count as units failing to answer, and their
    // values stay unset instead of showing zeros or north's data.
    const StoreHealthState& south = health.stores[1];
    EXPECT_EQ(south.incompleteRuns7d, 0);
    for (const UnitHealthState& unit : south.units) {
        EXPECT_TRUE(unit.firing.empty());
        EXPECT_EQ(unit.lastResult, "");
        EXPECT_FALSE(unit.clockErrorMinutes);
        EXPECT_FALSE(unit.lastHourStart);
    }
}

} // namespace
} // namespace valdex
