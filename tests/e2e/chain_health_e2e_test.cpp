// A chain's health behind real runs: seven stores collect their units from the simulator on three
// nights and forward to one private PostgreSQL server, each with its own trouble; the health rules
// then name exactly the stores and units in trouble, and a store closed on the days its computer
// was off is not silent.
#include "archive_e2e.h"
#include "central/health_rules.h"
#include "tests/support/postgres_server.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace valdex::e2e {
namespace {

using test::PostgresServer;

// The nights the stores collect, and the moment the rules are read: Thursday 13 April 2006,
// 13:00 UTC, every store in UTC with the default store hours 08-21.
constexpr const char* kNights[] = {"2006-04-11 02:30:00", "2006-04-12 02:30:00",
                                   "2006-04-13 02:30:00"};
constexpr UnixTime kReadAt = 1144933200;

struct StoreCase {
    const char* store;
    const char* units; // the simulator's units, the same every night
    int nights;        // how many of the nights its computer runs
    // The exit status of its first run and of the later ones: a unit not found is called no
    // more once the run has written the units it found into valdex4.ini.
    int firstStatus;
    int laterStatus;
};

// "store" or "store/unit" for each rule that fires.
std::map<std::string, std::set<std::string>> FiringRules(const ChainHealth& health) {
    std::map<std::string, std::set<std::string>> firing;
    for (const StoreHealthState& store : health.stores) {
        for (HealthRule rule : store.firing)
            firing[store.store].insert(HealthRuleName(rule));
        for (const UnitHealthState& unit : store.units) {
            for (HealthRule rule : unit.firing)
                firing[store.store + "/" + unit.unit].insert(HealthRuleName(rule));
        }
    }
    return firing;
}

class ChainHealthE2eTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

    void collectNights(const StoreCase& c) {
        CollectedFolder shop;
        shop.expectedStatus = c.firstStatus;
        const IniValues ini{{"UNITS_FOUND", "ab"},
                            {"LAST_DUMP_TIME_A", "2006:04:10:02"},
                            {"LAST_DUMP_TIME_B", "2006:04:10:02"},
                            {"ARCHIVE", server.uri()},
                            {"STORE", c.store},
                            {"TIME_ZONE", "UTC"}};
        for (int night = 0; night < c.nights; ++night) {
            const ProcessResult run = shop.collect(kNights[night], c.units, ini);
            EXPECT_TRUE(Contains(run.stderrText, "central archive: ")) << run.stderrText;
            shop.expectedStatus = c.laterStatus;
        }
        // The stores run at 2006's dates, the database server at the real time: its record of
        // the store's last forwarding is set to the night the store last ran, as a server at
        // that date would have made it.
        std::string output;
        EXPECT_TRUE(server.query(std::string("UPDATE valdex_stores SET last_forward_at ="
                                             " timestamptz '") +
                                     kNights[c.nights - 1] + "Z' + interval '1 minute'" +
                                     " WHERE store = '" + c.store + "'",
                                 output))
            << output;
    }

    ChainHealth readHealth() {
        CentralAddress address;
        EXPECT_TRUE(ReadCentralUri(server.uri(), address).ok);
        CentralSession session(address, {std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                         std::chrono::minutes(1)});
        EXPECT_TRUE(session.open().ok);
        ChainHealth health;
        const ArchiveResult read = ReadChainHealth(session, kReadAt, {}, health);
        EXPECT_TRUE(read.ok) << read.reason;
        return health;
    }

    PostgresServer server;
};

TEST_F(ChainHealthE2eTest, EveryRuleFiresForItsStoreAndUnitAndNoClosedDayMakesOneFire) {
    const StoreCase stores[] = {
        {"North", "unit a hours=24 counts=5\nunit b hours=24 counts=3\n", 3, 0, 0},
        {"Dead sensor", "unit a hours=24 counts=5\nunit b hours=24 counts=0\n", 3, 0, 0},
        {"Mute unit", "unit a hours=24 counts=5\nunit b silent\n", 3, 1, 0},
        {"Bad lines", "unit a hours=24 counts=5\nunit b hours=24 counts=3 bad-line=5\n", 3, 1, 1},
        {"Drifting", "unit a hours=24 counts=5 offset=25\nunit b hours=24 counts=3 power-out=12\n",
         3, 0, 0},
        {"PC off", "unit a hours=24 counts=5\nunit b hours=24 counts=3\n", 1, 0, 0},
        {"Holiday", "unit a hours=24 counts=5\nunit b hours=24 counts=3\n", 1, 0, 0},
    };
    for (const StoreCase& c : stores) {
        SCOPED_TRACE(c.store);
        collectNights(c);
    }
    // The holiday store was closed on the days its computer was off.
    std::string output;
    ASSERT_TRUE(server.query("INSERT INTO valdex_closed_days VALUES"
                             " ('Holiday', '2006-04-12', 'Easter week'),"
                             " ('Holiday', '2006-04-13', 'Easter week')",
                             output))
        << output;

    const ChainHealth health = readHealth();
    ASSERT_EQ(health.stores.size(), 7u);
    const std::map<std::string, std::set<std::string>> expected = {
        {"Dead sensor/b", {"dead_sensor"}},    {"Mute unit/b", {"unit_not_answering"}},
        {"Bad lines/b", {"counts_not_saved"}}, {"Drifting/a", {"clock_drift"}},
        {"Drifting/b", {"power_outages"}},     {"PC off", {"silent_store"}},
    };
    EXPECT_EQ(FiringRules(health), expected);
    for (const StoreHealthState& store : health.stores) {
        if (store.store == "Holiday") {
            EXPECT_EQ(store.closedToday, "Easter week");
            EXPECT_FALSE(store.openNow);
        }
    }
}

} // namespace
} // namespace valdex::e2e
