// Forwarding to a chain's central PostgreSQL database behind real runs of valdex4, with a private
// server the test starts: a server down during a run loses nothing and holds up nothing, two
// stores keep apart in one database, and a store's rows carry its time zone and the instants
// their hours began.
#include "archive_e2e.h"
#include "tests/support/postgres_server.h"
#include "tests/support/silent_postgres.h"
#include "tests/support/time_zone_scope.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace valdex::e2e {
namespace {

using test::PostgresServer;
using test::SilentPostgres;

// The central rows of one store, as "date hour" to count; the query gives each key once.
HourCounts CentralHours(const PostgresServer& server, const std::string& store) {
    std::string rows;
    EXPECT_TRUE(server.query("SELECT date, hour, count FROM valdex_hours WHERE store = '" + store +
                                 "' ORDER BY unit, date, hour",
                             rows))
        << rows;
    HourCounts hours;
    std::istringstream lines(rows);
    std::string line;
    while (std::getline(lines, line)) {
        char date[11] = {};
        int hour = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "%10[0-9-]|%d|%d", date, &hour, &count) == 3)
            hours[std::string(date) + " " + std::to_string(hour)] = count;
        else
            ADD_FAILURE() << "not a central row: " << line;
    }
    return hours;
}

std::string CentralRowCount(const PostgresServer& server) {
    std::string count;
    EXPECT_TRUE(server.query("SELECT COUNT(*) FROM valdex_hours", count)) << count;
    return count;
}

class CentralArchiveE2eTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

    IniValues storeIni(const std::string& store, const char* lastDump,
                       const std::string& timeZone = "") const {
        IniValues ini{{"UNITS_FOUND", "a"},
                      {"LAST_DUMP_TIME_A", lastDump},
                      {"ARCHIVE", server.uri()},
                      {"STORE", store}};
        if (!timeZone.empty())
            ini.emplace_back("TIME_ZONE", timeZone);
        return ini;
    }

    PostgresServer server;
};

// The server is down for the first run: the run still saves everything locally, says the hours
// wait, and does not hang. The next run sends the backlog with its own hours, each once.
TEST_F(CentralArchiveE2eTest, ServerDownForARunGetsEveryHourExactlyOnceFromTheNext) {
    CollectedFolder shop;
    ASSERT_TRUE(server.stop());
    const ProcessResult down = shop.collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7\n",
                                            storeIni("North", "2006:04:11:09"));
    EXPECT_EQ(shop.file("error.txt"), "0");
    EXPECT_TRUE(Contains(down.stderrText, "central archive not reached, 3 hours wait"))
        << down.stderrText;
    EXPECT_TRUE(Contains(shop.file("log.all"), "central archive not reached"));
    EXPECT_LT(down.wallTime.count(), 30000);

    ASSERT_TRUE(server.start());
    const ProcessResult back =
        shop.collect("2006-04-11 14:30:00", "unit a hours=2 overlap=1 counts=7,8,9\n", {});
    EXPECT_TRUE(Contains(back.stderrText, "central archive: ")) << back.stderrText;

    const HourCounts local = CsvHours(shop.exportCsv().stdoutText);
    EXPECT_EQ(local.size(), 5U);
    EXPECT_EQ(CentralHours(server, "North"), local);
    EXPECT_EQ(CentralRowCount(server), "5");
}

TEST_F(CentralArchiveE2eTest, TwoStoresForwardToOneServerAndKeepApart) {
    CollectedFolder north;
    CollectedFolder south;
    north.collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7\n",
                  storeIni("North", "2006:04:11:09"));
    south.collect("2006-04-11 12:30:00", "unit a hours=2 counts=40,41\n",
                  storeIni("South", "2006:04:11:10"));

    EXPECT_EQ(CentralHours(server, "North"), CsvHours(north.exportCsv().stdoutText));
    EXPECT_EQ(CentralHours(server, "South"), CsvHours(south.exportCsv().stdoutText));
    EXPECT_EQ(CentralRowCount(server), "5");
}

// A central server that logs the store in and then never answers holds the run no longer than the
// forwarding's time limit, and a close request (SIGTERM) ends it at once. Either way the run ends
// with its own status, its files written and the hours unsent; the next run forwards them.
TEST_F(CentralArchiveE2eTest, ASilentServerHoldsTheRunOnlyUntilTheTimeLimitOrACloseRequest) {
    struct Case {
        const char* name;
        bool closeRequest; // SIGTERM once valdex4 is logged in
        const char* reasonWords;
        milliseconds atLeast;
        milliseconds atMost;
    };
    const Case cases[] = {
        {"TimeLimit", false, "the forwarding's time limit of 60 s is up", milliseconds(60000),
         milliseconds(75000)},
        {"CloseRequest", true, "stopped by a close request", milliseconds(0), milliseconds(15000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentPostgres silent;
        ASSERT_TRUE(silent.ok()) << silent.error();
        CollectedFolder shop;
        Doorsim sim;
        const char* start = "2006-04-11 12:30:00";
        ASSERT_TRUE(
            sim.Start(std::string("clock-start ") + start + "\nunit a hours=3 counts=5,6,7\n"))
            << sim.Log();
        WriteValdex4Ini(shop.folder.path(), sim.slavePath(),
                        {{"UNITS_FOUND", "a"},
                         {"LAST_DUMP_TIME_A", "2006:04:11:09"},
                         {"ARCHIVE", silent.uri()},
                         {"STORE", "North"}});
        ProcessSpec launch = Valdex4Spec(shop.folder.path(), {"x", "1"});
        launch.fakeTime = start;
        ChildProcess run;
        std::string error;
        ASSERT_TRUE(run.Start(launch, error)) << error;
        if (c.closeRequest) {
            for (int waited = 0; silent.loggedIn() == 0 && waited < 600; ++waited)
                std::this_thread::sleep_for(milliseconds(50));
            ASSERT_EQ(silent.loggedIn(), 1);
            ASSERT_TRUE(run.Signal(SIGTERM));
        }
        const ProcessResult ended = run.Wait(milliseconds(90000));

        EXPECT_FALSE(ended.timedOut);
        EXPECT_EQ(ended.exitCode, 0) << ended.stderrText;
        EXPECT_GE(ended.wallTime, c.atLeast);
        EXPECT_LE(ended.wallTime, c.atMost);
        EXPECT_TRUE(Contains(ended.stderrText, "central archive not reached, 3 hours wait"))
            << ended.stderrText;
        EXPECT_TRUE(Contains(ended.stderrText, c.reasonWords)) << ended.stderrText;
        EXPECT_TRUE(Contains(shop.file("log.all"), c.reasonWords));
        EXPECT_EQ(shop.file("error.txt"), "0");
        EXPECT_EQ(UnitFileHours(shop.file("a.txt"), 2006).size(), 3U);

        std::string ini = shop.file("valdex4.ini");
        const std::size_t at = ini.find("ARCHIVE=");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at + 8, ini.find('\r', at) - at - 8, server.uri());
        ASSERT_TRUE(WriteFile(shop.folder.File("valdex4.ini"), ini));
        const ProcessResult next =
            shop.collect("2006-04-11 14:30:00", "unit a hours=2 overlap=1 counts=7,8,9\n", {});
        EXPECT_TRUE(Contains(next.stderrText, "central archive: 5 hours forwarded"))
            << next.stderrText;
        EXPECT_EQ(CentralHours(server, "North"), CsvHours(shop.exportCsv().stdoutText));
        ASSERT_TRUE(server.query("DELETE FROM valdex_hours", error)) << error;
    }
}

// ARCHIVE= or STORE= refused before any connection: the run still saves everything, says how many
// hours wait rather than 0, and never repeats a password, on standard error or in the log, not
// even one written where a port or a setting's name would stand.
TEST(CentralSettingsE2eTest, ARefusedSettingSaysHowManyHoursWaitAndNeverShowsThePassword) {
    struct Case {
        const char* archive;
        const char* store;
        const char* reasonWords;
    };
    const Case cases[] = {
        {"postgresql://valdex:1234/5678@127.0.0.1/counts", "North", "must not hold a password"},
        {"postgresql://valdex:1234?5678@127.0.0.1/counts", "North", "must not hold a password"},
        {"postgresql://valdex@127.0.0.1/counts",
         "North\xe2\x80\xae"
         "5678",
         "STORE has an invisible format character, U+202E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        CollectedFolder shop;
        const ProcessResult run =
            shop.collect("2006-04-11 12:30:00", "unit a hours=3 counts=5,6,7\n",
                         {{"UNITS_FOUND", "a"},
                          {"LAST_DUMP_TIME_A", "2006:04:11:09"},
                          {"ARCHIVE", c.archive},
                          {"STORE", c.store}});
        EXPECT_TRUE(Contains(run.stderrText, "central archive not reached, 3 hours wait"))
            << run.stderrText;
        EXPECT_TRUE(Contains(run.stderrText, c.reasonWords)) << run.stderrText;
        EXPECT_FALSE(Contains(run.stderrText, "5678")) << run.stderrText;
        EXPECT_FALSE(Contains(shop.file("log.all"), "5678"));
        EXPECT_EQ(UnitFileHours(shop.file("a.txt"), 2006).size(), 3U);
        EXPECT_EQ(shop.file("error.txt"), "0");
    }
}

// The store's zone is the computer's, or TIME_ZONE= where the computer's zone (here a POSIX rule)
// has no name. Each row's instant, read in that zone, is its local date and hour.
TEST_F(CentralArchiveE2eTest, AStoreForwardsItsHoursAsInstantsInItsZone) {
    struct Case {
        const char* store;
        const char* computerZone; // TZ of valdex4 and the simulator
        const char* iniZone;      // TIME_ZONE=, empty: none
    };
    const Case cases[] = {
        {"Named", "Europe/Berlin", ""},
        {"Unnamed", "CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computerZone);
        test::TimeZoneScope zone(c.computerZone);
        const std::string store = c.store;
        CollectedFolder shop;
        shop.collect("2026-06-10 12:30:00", "unit a hours=3 counts=5,6,7\n",
                     storeIni(store, "2026:06:10:09", c.iniZone));

        EXPECT_EQ(CentralHours(server, store), CsvHours(shop.exportCsv().stdoutText));
        std::string rows;
        EXPECT_TRUE(server.query("SELECT time_zone, utc_offset, COUNT(*), bool_and((start AT TIME"
                                 " ZONE time_zone) = date + make_interval(hours => hour))"
                                 " FROM valdex_hours WHERE store = '" +
                                     store + "' GROUP BY time_zone, utc_offset",
                                 rows))
            << rows;
        EXPECT_EQ(rows, "Europe/Berlin|120|3|t");
    }
}

} // namespace
} // namespace valdex::e2e
