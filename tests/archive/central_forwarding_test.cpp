// Forwarding archived hours to a real PostgreSQL server of the test's own: each hour arrives
// once, a resend replaces, a server that is down or hung fails with the reason and loses nothing,
// stores keep apart, an hour whose start is not its local hour is refused, and a password comes
// from the file PGPASSFILE names.
#include "central_fixture.h"
#include "plain_db.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace valdex {
namespace {

using test::PostgresServer;
using test::ScopedWorkDir;

constexpr Today kToday{2024, 40}; // 10 February 2024; label day 10 is 11 January
constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};
constexpr HourMarks kOutage{.outage = true};
// The last four columns print as t or f in the order zero_filled, merged, gap_filled, outage, so
// "t|f|f|f" is a zero-filled hour. The full ORDER BY makes the output comparable as one string,
// whatever order the rows arrived in.
constexpr const char* kRows =
    "SELECT store, unit, date, hour, count, zero_filled, merged,"
    " gap_filled, outage FROM valdex_hours ORDER BY store, unit, date, hour";

std::int64_t Save(CountArchive& archive, char unit, std::vector<WrittenHour> hours,
                  Today today = kToday) {
    return test::SaveInNewRun(archive, unit, std::move(hours), today);
}

// Every hour of `days` label days from day 10 on, 24 a day.
std::vector<WrittenHour> Days(int days, int count) {
    // Day 10 comes first and days run without a gap, so Days(2, 5) covers label days 10 and 11: 48
    // hours of count 5, which add up to 240.
    std::vector<WrittenHour> hours;
    for (int day = 10; day < 10 + days; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            hours.push_back({day, hour, count, {}});
    }
    return hours;
}

using ForwardingTest = test::CentralTest;

TEST_F(ForwardingTest, HoursArriveOnceWithStoreAndMarks) {
    // Five hours over two units and two dates. Each of the four marks is set on exactly one hour
    // and one hour has none, so a mark stored in the wrong column shows in the rows.
    Save(archive, 'a', {{10, 5, 11, kZeroFilled}, {10, 6, 12, {}}});
    Save(archive, 'b', {{10, 7, 13, kMerged}, {11, 0, 0, kGapFilled}, {11, 1, 0, kOutage}});

    ForwardReport report;
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 5);
    EXPECT_EQ(report.waiting, 0);
    const std::string rows = "north|a|2024-01-11|5|11|t|f|f|f\n"
                             "north|a|2024-01-11|6|12|f|f|f|f\n"
                             "north|b|2024-01-11|7|13|f|t|f|f\n"
                             "north|b|2024-01-12|0|0|f|f|t|f\n"
                             "north|b|2024-01-12|1|0|f|f|f|t";
    EXPECT_EQ(central(kRows), rows);
    EXPECT_EQ(unsent(archive), 0);

    // With nothing saved in between, a second forwarding succeeds with nothing to send. The same
    // report is passed again and must fall from 5 to 0: it describes one call and does not add up
    // over calls.
    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(central(kRows), rows);
}

TEST_F(ForwardingTest, ManyHoursGoInSeveralBatches) {
    // kToday is day 40 and would lie before most of these labels, so this test gives a later day
    // of the same year.
    const Today autumn{2024, 300}; // label days 10 to 159 all lie in 2024
    Save(archive, 'c', Days(150, 2), autumn);
    Save(archive, 'p', Days(10, 3), autumn);

    ForwardReport report;
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 160 * 24);
    EXPECT_EQ(report.waiting, 0);
    // Unit c has 150 * 24 = 3600 hours of count 2, unit p 10 * 24 = 240 hours of count 3. Count
    // and sum together show a batch that was lost as well as one that was written with wrong
    // values, and the first and last dates show that both ends arrived.
    EXPECT_EQ(central("SELECT unit, COUNT(*), SUM(count), MIN(date), MAX(date) FROM valdex_hours"
                      " GROUP BY unit ORDER BY unit"),
              "c|3600|7200|2024-01-11|2024-06-08\np|240|720|2024-01-11|2024-01-20");
}

TEST_F(ForwardingTest, ARecollectedHourReplacesTheCentralRow) {
    Save(archive, 'a', {{10, 5, 11, {}}, {10, 6, 12, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);

    // Hour 6 was forwarded before and is saved again with a new count and mark, hour 7 is new, and
    // hour 5 is left alone. So two hours go out, not three, and the central row of hour 5 must
    // stay as it was.
    Save(archive, 'a', {{10, 6, 40, kMerged}, {10, 7, 41, {}}});
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(central(kRows), "north|a|2024-01-11|5|11|f|f|f|f\n"
                              "north|a|2024-01-11|6|40|f|t|f|f\n"
                              "north|a|2024-01-11|7|41|f|f|f|f");
}

TEST_F(ForwardingTest, AServerThatIsDownFailsWithTheReasonAndLosesNothing) {
    Save(archive, 'a', Days(1, 1));
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    ASSERT_TRUE(server.stop());
    // Saving an hour again makes it unsent once more although the server already has it, so 24
    // replaced and 24 new hours wait.
    Save(archive, 'a', Days(2, 5)); // replaces day 10, adds day 11

    const ArchiveResult failed = forward(report);
    EXPECT_FALSE(failed.ok);
    // rfind from position 0 matches at the very start or not at all, so this checks a prefix. What
    // follows "cannot connect: " is left out of the comparison.
    EXPECT_EQ(failed.reason.rfind("central archive valdex@" + server.socketFolder() +
                                      "/valdex: cannot connect: ",
                                  0),
              0u)
        << failed.reason;
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(report.waiting, 48);
    EXPECT_EQ(unsent(archive), 48);

    ASSERT_TRUE(server.start()) << server.error();
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 48);
    EXPECT_EQ(report.waiting, 0);
    // 48 rows of count 5 make 240. The 24 rows of count 1 from the first forwarding were replaced;
    // had they stayed beside the new ones, there would be 72 rows.
    EXPECT_EQ(central("SELECT COUNT(*), SUM(count) FROM valdex_hours"), "48|240");
}

// A server that takes the connection and never answers: only the default connect_timeout ends
// the wait.
TEST(ForwardingHungServerTest, FailsWithinTheDefaultConnectTimeout) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so bind picks a free one and getsockname below reads back which. That
    // keeps the test from clashing with a port already in use.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Nothing ever calls accept. The kernel completes the TCP handshake for a listening socket by
    // itself, so the client's connection is made and it then waits for a reply that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The address sets no connect_timeout of its own; with one, this test would no longer exercise
    // the default.
    const std::string uri =
        "postgresql://valdex@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/valdex";
    // The folder is declared before the archive because locals are destroyed in reverse order: the
    // archive goes first, then the folder that holds its file.
    ScopedWorkDir dir;
    CountArchive archive;
    ASSERT_TRUE(archive.open("counts.sqlite").ok);
    Save(archive, 'a', {{10, 5, 11, {}}});

    ForwardReport report;
    const auto started = std::chrono::steady_clock::now();
    const ArchiveResult failed = ForwardUnsentHours(archive, {uri, "north", "UTC"}, report);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(listener);

    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.reason.find("cannot connect: "), std::string::npos) << failed.reason;
    EXPECT_NE(failed.reason.find("timeout"), std::string::npos) << failed.reason;
    // An upper bound with room for a slow machine, not the timeout itself. The steady clock keeps
    // a change of the system time out of the measurement.
    EXPECT_LT(waited, std::chrono::seconds(15));
    std::int64_t unsent = 0;
    ASSERT_TRUE(archive.unsentCount(unsent).ok);
    EXPECT_EQ(unsent, 1);
}

TEST_F(ForwardingTest, TwoStoresKeepApart) {
    CountArchive south;
    ASSERT_TRUE(south.open("south.sqlite").ok);
    Save(archive, 'a', {{10, 5, 11, {}}});
    // Both archives hold unit a at the same date and hour, so the store name is all that tells the
    // two central rows apart.
    Save(south, 'a', {{10, 5, 21, {}}, {10, 6, 22, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report, "north").ok);
    ASSERT_TRUE(forward(south, "south", "UTC", report).ok);

    // Replacing north's hour 5 must leave south's row for the same unit, date and hour at 21.
    Save(archive, 'a', {{10, 5, 15, kMerged}});
    ASSERT_TRUE(forward(report, "north").ok);

    EXPECT_EQ(central(kRows), "north|a|2024-01-11|5|15|f|t|f|f\n"
                              "south|a|2024-01-11|5|21|f|f|f|f\n"
                              "south|a|2024-01-11|6|22|f|f|f|f");
}

// A row whose start, moved by its UTC offset, is not its local date and hour would be filed at
// the central archive under another hour than the one it counted.
TEST_F(ForwardingTest, AnHourWhoseStartIsNotItsLocalHourIsRefused) {
    struct Case {
        const char* name;
        const char* change;
        const char* startAndOffset; // as the reason gives them
    };
    // The saved hour starts at 1704949200, which is 2024-01-11 05:00 UTC. An hour added gives
    // 06:00 on the same date; an offset of -360 minutes moves it to 23:00 on 10 January; a start
    // of 0 falls in 1970. In each case the stored date and hour 5 no longer fit.
    const Case cases[] = {
        {"StartAnHourLate", "UPDATE hours SET start = start + 3600",
         "starting at 1704952800 (UTC offset 0 minutes)"},
        {"OffsetOfAnotherDay", "UPDATE hours SET utc_offset = -360",
         "starting at 1704949200 (UTC offset -360 minutes)"},
        {"NoStart", "UPDATE hours SET start = 0", "starting at 0 (UTC offset 0 minutes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own archive file, so the row spoilt in one case cannot cause the
        // refusal in the next.
        const std::string file = std::string(c.name) + ".sqlite";
        CountArchive local;
        ASSERT_TRUE(local.open(file).ok);
        Save(local, 'a', {{10, 5, 11, {}}});
        // The row is spoilt directly in the database after a proper save, so the refusal comes
        // from the check made on forwarding.
        test::PlainDb(file).exec(c.change);

        ForwardReport report;
        const ArchiveResult refused = forward(local, "north", "UTC", report);
        EXPECT_FALSE(refused.ok);
        const std::string reason = std::string("cannot send the hour of unit 'a' dated "
                                               "\"2024-01-11\" hour 5 ") +
                                   c.startAndOffset +
                                   ": not a unit a-p and a start in that local date and hour";
        EXPECT_NE(refused.reason.find(reason), std::string::npos) << refused.reason;
        EXPECT_EQ(unsent(local), 1);
        // The query needs the table to exist, so a refused forwarding has still set up the schema,
        // though no hour was stored.
        EXPECT_EQ(central("SELECT COUNT(*) FROM valdex_hours"), "0");
    }
}

// Stores forwarding for the first time at once: one creates the schema, none fails.
TEST_F(ForwardingTest, StoresConnectingFirstAtOnceAllSucceed) {
    constexpr int kStores = 8;
    // Sized in advance and not resized afterwards: each thread writes its own element, so no lock
    // is needed.
    std::vector<ArchiveResult> results(kStores);
    std::latch ready(kStores);
    std::vector<std::thread> threads;
    threads.reserve(kStores);
    for (int store = 0; store < kStores; ++store) {
        // The store number is captured by value because the loop changes it while threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, store] {
            CountArchive local;
            results[store] = local.open("store" + std::to_string(store) + ".sqlite");
            if (!results[store].ok)
                return;
            Save(local, 'a', {{10, 5, store, {}}});
            // The threads wait here with their hours already saved, so that the forwardings start
            // together against a server that has no schema yet.
            ready.arrive_and_wait();
            ForwardReport report;
            results[store] = forward(local, "store" + std::to_string(store), "UTC", report);
        });
    }
    // The results may be read only after every join, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();

    for (const ArchiveResult& result : results)
        EXPECT_TRUE(result.ok) << result.reason;
    // Store n sends one hour of count n, so eight rows add up to 0 + 1 + ... + 7 = 28.
    EXPECT_EQ(central("SELECT COUNT(*), SUM(count) FROM valdex_hours"), "8|28");
    // A version recorded by two stores would show here as a repeated line.
    EXPECT_EQ(central("SELECT version FROM valdex_schema ORDER BY version"), "1\n2\n3\n4\n5");
}

TEST_F(ForwardingTest, ANewerCentralSchemaIsRefused) {
    Save(archive, 'a', {{10, 5, 11, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    // One above the newest known version, 5. The tables themselves stay unchanged, so the refusal
    // rests on the recorded number alone.
    central("INSERT INTO valdex_schema(version) VALUES(6)");
    // A new hour gives the second forwarding something to send, and the check below something that
    // must still be unsent.
    Save(archive, 'a', {{10, 6, 12, {}}});

    const ArchiveResult refused = forward(report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find(": schema version 6 is not one this program knows (up to 5)"),
              std::string::npos)
        << refused.reason;
    EXPECT_EQ(unsent(archive), 1);
}

// The role of a store may lack the right to create tables once an administrator made them.
TEST_F(ForwardingTest, ARoleWithoutCreateRightsForwardsIntoTheSchemaMadeBefore) {
    CountArchive first;
    ASSERT_TRUE(first.open("first.sqlite").ok);
    Save(first, 'a', {{10, 5, 11, {}}});
    ForwardReport report;
    // This forwarding uses the server's default role and creates the tables that clerk will find.
    ASSERT_TRUE(forward(first, "first", "UTC", report).ok);
    central("CREATE ROLE clerk LOGIN");
    const std::string uri = server.uri("clerk");
    Save(archive, 'b', {{10, 6, 12, {}}});

    const ArchiveResult refused = ForwardUnsentHours(archive, {uri, "north", "UTC"}, report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("permission denied for table valdex_schema"), std::string::npos)
        << refused.reason;

    central("GRANT SELECT ON valdex_schema TO clerk");
    central("GRANT SELECT, INSERT, UPDATE ON valdex_hours, valdex_stores, valdex_runs,"
            " valdex_store_units, valdex_unit_days, valdex_store_days TO clerk");
    // This table gets DELETE where the others get UPDATE: the units of a run that is sent again
    // are deleted and inserted anew.
    central("GRANT SELECT, INSERT, DELETE ON valdex_run_units TO clerk");
    // The hour refused above is still unsent, so it goes now without being saved again.
    const ArchiveResult forwarded = ForwardUnsentHours(archive, {uri, "north", "UTC"}, report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(central(kRows), "first|a|2024-01-11|5|11|f|f|f|f\nnorth|b|2024-01-11|6|12|f|f|f|f");
}

// PGPASSFILE is set for the test only.
class PasswordFileTest : public ForwardingTest {
  protected:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests. GoogleTest calls TearDown even when a fatal assertion ended the test body early.
    void TearDown() override { ::unsetenv("PGPASSFILE"); }
};

TEST_F(PasswordFileTest, ThePasswordComesFromThePasswordFile) {
    struct Case {
        const char* name;
        const char* password;    // nullptr: no such file
        const char* reasonWords; // nullptr: succeeds
    };
    const Case cases[] = {
        {"Right", PostgresServer::kPassword, nullptr},
        {"Wrong", "not-the-password", "password authentication failed for user \"valdex_pw\""},
        {"NoFile", nullptr, "no password supplied"},
    };
    const std::string uri = server.uri(PostgresServer::kPasswordRole);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the NoFile case nothing is written here, so PGPASSFILE names a path that does not
        // exist.
        const std::string path = dir.path() + "/pgpass-" + c.name;
        if (c.password != nullptr) {
            // A line of the password file reads host:port:database:user:password, and a * matches
            // anything. The entry therefore fits whatever address and port the test server has,
            // but just this one role.
            test::WriteTextFile(path, std::string("*:*:*:") + PostgresServer::kPasswordRole + ":" +
                                          c.password + "\n");
            // libpq ignores a password file that others may read.
            std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
        }
        ::setenv("PGPASSFILE", path.c_str(), 1);
        // Saving the same hour in each round makes it unsent again after the Right case sent it.
        // It replaces the hour instead of adding one, so the failing cases each find exactly one
        // unsent.
        Save(archive, 'a', {{10, 5, 11, {}}});

        ForwardReport report;
        const ArchiveResult result = ForwardUnsentHours(archive, {uri, "north", "UTC"}, report);
        if (c.reasonWords == nullptr) {
            EXPECT_TRUE(result.ok) << result.reason;
            EXPECT_EQ(report.sent, 1);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.reason.find(c.reasonWords), std::string::npos) << result.reason;
            EXPECT_EQ(unsent(archive), 1);
        }
    }
}

} // namespace
} // namespace valdex
