// Runs and what each unit did in them, forwarded to a real PostgreSQL server of the test's own
// beside the store's row: each run arrives once however often it is sent, a run still going
// waits until it is over, a server that is down loses nothing, the store's zone and hours are
// kept and its last complete forwarding recorded, and only a role with the rights the README
// names may forward.
#include "archive/central_runs.h"
#include "central_fixture.h"
#include "plain_db.h"

#include <string>

namespace valdex {
namespace {

using test::TimeZoneScope;
using RunsTest = test::CentralTest;

constexpr CalTime kNight = 1'797'386'400; // 2026-12-16 02:00:00 UTC, 03:00 in Berlin
constexpr CalTime kDay = 86400;

constexpr const char* kRunRows =
    "SELECT store, run_id, to_char(started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'),"
    " COALESCE(to_char(ended_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), '-'), units_found,"
    " error_lines, error_text FROM valdex_runs ORDER BY store, run_id";
constexpr const char* kRunUnitRows =
    "SELECT run_id, unit, result, COALESCE(verdict, '-'), outages_not_corrected,"
    " COALESCE(to_char(clock_read_at AT TIME ZONE 'UTC', 'HH24:MI:SS'), '-'),"
    " COALESCE(clock_error_min::text, '-'), power_outages FROM valdex_run_units"
    " ORDER BY run_id, unit";

class RunsForwardingTest : public RunsTest {
  protected:
    std::int64_t begin(CalTime at) {
        std::int64_t run = 0;
        EXPECT_TRUE(archive.beginRun(at, run).ok);
        return run;
    }

    void end(std::int64_t run, CalTime at, const std::string& found,
             const std::string& errors = "") {
        const ArchiveResult ended = archive.endRun(run, at, found, errors);
        EXPECT_TRUE(ended.ok) << ended.reason;
    }

    void addUnit(std::int64_t run, char unit, UnitOutcome outcome, CalTime clockReadAt = 0,
                 int clockError = 0, int outages = 0) {
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = outcome;
        collection.clockReadAt = clockReadAt;
        collection.clockErrorMinutes = clockError;
        collection.powerOutages = outages;
        const ArchiveResult saved = archive.saveUnit(run, collection);
        EXPECT_TRUE(saved.ok) << saved.reason;
    }

    // A night's run of units a and c: a saved with a time gap, c gave no answer.
    std::int64_t night(CalTime at) {
        const std::int64_t run = begin(at);
        addUnit(run, 'a', {UnitResult::Saved, Verdict::Gap, true}, at + 5, -4, 2);
        addUnit(run, 'c', {UnitResult::NoAnswer});
        end(run, at + 90, "ac", "c: no answer\r\nc: no answer\r\n");
        return run;
    }

    ArchiveResult forwardIn(const char* zone, ForwardReport& report) {
        return ForwardUnsentHours(archive, {server.uri(), "north", zone, StoreHours{9, 20}},
                                  report);
    }
};

// The run's local times become instants by the computer's zone, which wrote them.
TEST_F(RunsForwardingTest, ARunArrivesWithItsUnitsAndInstants) {
    TimeZoneScope berlin("Europe/Berlin");
    const std::int64_t run = night(kNight);

    ForwardReport report;
    const ArchiveResult forwarded = forwardIn("Europe/Berlin", report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.runsSent, 1);
    EXPECT_EQ(report.runsWaiting, 0);
    EXPECT_EQ(report.sent, 0);
    const std::string id = std::to_string(run);
    EXPECT_EQ(central(kRunRows),
              "north|" + id +
                  "|2026-12-16 02:00:00|2026-12-16 02:01:30|ac|2|c: no answer\r\n"
                  "c: no answer\r\n");
    EXPECT_EQ(central(kRunUnitRows),
              id + "|a|saved|time_gap|t|02:00:05|-4|2\n" + id + "|c|no_answer|-|f|-|-|0");
    EXPECT_EQ(central("SELECT store, unit, last_hour_start IS NULL FROM valdex_store_units"
                      " ORDER BY unit"),
              "north|a|t\nnorth|c|t");
}

// The central commit went through, the local mark did not: the next forwarding sends the same
// runs again, which replace their rows.
TEST_F(RunsForwardingTest, ARunSentAgainAfterALostMarkArrivesOnce) {
    night(kNight);
    night(kNight + kDay);
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    const std::string runs = central(kRunRows);
    const std::string units = central(kRunUnitRows);

    test::PlainDb("counts.sqlite").exec("UPDATE runs SET sent = 0");
    const ArchiveResult again = forward(report);
    ASSERT_TRUE(again.ok) << again.reason;

    EXPECT_EQ(report.runsSent, 2);
    EXPECT_EQ(central(kRunRows), runs);
    EXPECT_EQ(central(kRunUnitRows), units);
    EXPECT_EQ(central("SELECT COUNT(*) FROM valdex_run_units"), "4");
}

// A run still going is not sent; once it ended, or a later run began without its end (the
// program died), it goes.
TEST_F(RunsForwardingTest, ARunGoesOnceItIsOver) {
    const std::int64_t first = begin(kNight);
    addUnit(first, 'a', {UnitResult::Saved}, kNight + 5);
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(report.runsSent, 0);
    EXPECT_EQ(report.runsWaiting, 0);

    const std::int64_t second = begin(kNight + kDay);
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(report.runsSent, 1);
    EXPECT_EQ(central("SELECT run_id, ended_at IS NULL FROM valdex_runs"),
              std::to_string(first) + "|t");

    end(second, kNight + kDay + 60, "");
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(report.runsSent, 1);
    EXPECT_EQ(central("SELECT run_id, ended_at IS NULL FROM valdex_runs ORDER BY run_id"),
              std::to_string(first) + "|t\n" + std::to_string(second) + "|f");
}

TEST_F(RunsForwardingTest, AServerThatIsDownLeavesTheRunsUnsent) {
    night(kNight);
    ASSERT_TRUE(server.stop());
    ForwardReport report;
    EXPECT_FALSE(forward(report).ok);
    EXPECT_EQ(report.runsSent, 0);
    EXPECT_EQ(report.runsWaiting, 1);

    ASSERT_TRUE(server.start()) << server.error();
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.runsSent, 1);
    EXPECT_EQ(report.runsWaiting, 0);
    EXPECT_EQ(central("SELECT COUNT(*) FROM valdex_runs"), "1");
}

// Every night's forwarding has at least its run to send, so it reaches the centre and records
// that the store forwarded everything it had.
TEST_F(RunsForwardingTest, TheStoreRowKeepsZoneHoursAndLastCompleteForwarding) {
    constexpr const char* kStore =
        "SELECT store, time_zone, default_opens, default_closes, last_forward_at IS NOT NULL"
        " FROM valdex_stores";
    night(kNight);
    ForwardReport report;
    ASSERT_TRUE(forwardIn("Europe/Berlin", report).ok);
    EXPECT_EQ(central(kStore), "north|Europe/Berlin|9|20|t");

    // Settings without usable hours leave the database's as they are.
    central("UPDATE valdex_stores SET last_forward_at = NULL");
    night(kNight + kDay);
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(central(kStore), "north|UTC|9|20|t");

    // A forwarding that fails records nothing.
    central("UPDATE valdex_stores SET last_forward_at = NULL");
    central("REVOKE INSERT ON valdex_runs FROM valdex");
    night(kNight + 2 * kDay);
    EXPECT_FALSE(forward(report).ok);
    EXPECT_EQ(central(kStore), "north|UTC|9|20|f");
}

// A store's role needs exactly the rights the README lists; the read-only role of valdex-central
// cannot forward.
TEST_F(RunsForwardingTest, OnlyARoleWithTheStoreRightsForwards) {
    constexpr const char* kStoreRights =
        "GRANT SELECT ON valdex_schema TO clerk;"
        "GRANT SELECT, INSERT, UPDATE ON valdex_hours, valdex_stores, valdex_runs,"
        " valdex_store_units, valdex_unit_days, valdex_store_days TO clerk;"
        "GRANT SELECT, INSERT, DELETE ON valdex_run_units TO clerk";
    constexpr const char* kReadOnlyRights =
        "GRANT SELECT ON valdex_schema, valdex_stores, valdex_opening_hours, valdex_closed_days,"
        " valdex_runs, valdex_run_units, valdex_store_units, valdex_unit_days, valdex_hours"
        " TO reader";
    ForwardReport report;
    CountArchive first;
    ASSERT_TRUE(first.open("first.sqlite").ok);
    test::SaveInNewRun(first, 'a', {{10, 5, 11, {}}}, Today{2024, 40});
    ASSERT_TRUE(forward(first, "first", "UTC", report).ok);
    central("CREATE ROLE clerk LOGIN; CREATE ROLE reader LOGIN");
    central(kStoreRights);
    central(kReadOnlyRights);
    night(kNight);
    test::SaveInNewRun(archive, 'b', {{10, 6, 12, {}}}, Today{2024, 40});

    const ArchiveResult refused =
        ForwardUnsentHours(archive, {server.uri("reader"), "north", "UTC"}, report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("permission denied for table valdex_stores"), std::string::npos)
        << refused.reason;
    EXPECT_EQ(unsent(archive), 1);
    EXPECT_EQ(report.runsWaiting, 1);

    const ArchiveResult forwarded = ForwardUnsentHours(
        archive, {server.uri("clerk"), "north", "UTC", StoreHours{7, 22}}, report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.runsSent, 1);
    // Sent again after a lost mark, the runs' units are replaced: the role may delete them.
    test::PlainDb("counts.sqlite").exec("UPDATE runs SET sent = 0");
    const ArchiveResult again =
        ForwardUnsentHours(archive, {server.uri("clerk"), "north", "UTC"}, report);
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(central("SELECT COUNT(*) FROM valdex_run_units WHERE store = 'north'"), "2");
}

// A run whose time the local archive holds in another form cannot be placed; it is named.
TEST_F(RunsForwardingTest, ARunWithAnUnreadableTimeIsRefusedWithItsNumber) {
    const std::int64_t run = night(kNight);
    test::PlainDb("counts.sqlite").exec("UPDATE runs SET ended_at = '16.12.2026 03:01'");

    ForwardReport report;
    const ArchiveResult refused = forward(report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("cannot send run " + std::to_string(run) +
                                  ": its start \"2026-12-16 02:00:00\" or end \"16.12.2026 "
                                  "03:01\" is not a local time YYYY-MM-DD HH:MM:SS"),
              std::string::npos)
        << refused.reason;
    EXPECT_EQ(report.runsWaiting, 1);
    EXPECT_EQ(central("SELECT COUNT(*), COUNT(last_forward_at) FROM valdex_stores"), "1|0");
}

// The archive writes its times by this computer's zone; they are read back by the same rules.
TEST(ArchiveLocalTimeTest, ReadsTheArchivesLocalTimesAsInstants) {
    struct Case {
        const char* text;
        std::optional<CalTime> instant;
    };
    const Case cases[] = {
        {"2026-12-16 03:00:00", 1'797'386'400},
        // Repeated in autumn: the first occurrence, in summer time.
        {"2026-10-25 02:30:00", 1'792'888'200},
        // Skipped in spring: read with winter time's offset.
        {"2026-03-29 02:30:00", 1'774'747'800},
        {"2026-12-16 03:00", std::nullopt},
        {"2026-12-16T03:00:00", std::nullopt},
        {"2026-13-16 03:00:00", std::nullopt},
        {"2026-12-16 24:00:00", std::nullopt},
        {"2026-12-16 03:60:00", std::nullopt},
        {"2026-12-16 03:0x:00", std::nullopt},
        {"", std::nullopt},
    };
    TimeZoneScope berlin("Europe/Berlin");
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveLocalTimeInstant(c.text), c.instant) << c.text;
}

TEST(TextLineCountTest, CountsLinesWithOrWithoutTheLastLineFeed) {
    struct Case {
        const char* text;
        int lines;
    };
    const Case cases[] = {{"", 0}, {"one", 1}, {"one\n", 1}, {"one\r\ntwo", 2}, {"\n\n", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TextLineCount(c.text), c.lines) << c.text;
}

} // namespace
} // namespace valdex
