// Forwarding archived hours to a real PostgreSQL server of the test's own: each hour arrives
// once, a resend replaces, a server that is down or hung fails with the reason and loses nothing,
// stores keep apart, and a password comes from the file PGPASSFILE names.
#include "archive/central_archive.h"
#include "saved_run.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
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
constexpr const char* kRows = "SELECT store, unit, date, hour, count, zero_filled, merged,"
                              " gap_filled FROM valdex_hours ORDER BY store, unit, date, hour";

std::int64_t Save(CountArchive& archive, char unit, std::vector<WrittenHour> hours,
                  Today today = kToday) {
    return test::SaveInNewRun(archive, unit, std::move(hours), today);
}

std::int64_t Unsent(const CountArchive& archive) {
    std::int64_t count = -1;
    EXPECT_TRUE(archive.unsentCount(count).ok);
    return count;
}

// Every hour of `days` label days from day 10 on, 24 a day.
std::vector<WrittenHour> Days(int days, int count) {
    std::vector<WrittenHour> hours;
    for (int day = 10; day < 10 + days; ++day) {
        for (int hour = 0; hour < 24; ++hour)
            hours.push_back({day, hour, count, {}});
    }
    return hours;
}

// A scratch folder with counts.sqlite open, and a fresh server.
class ForwardingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        const ArchiveResult opened = archive.open("counts.sqlite");
        ASSERT_TRUE(opened.ok) << opened.reason;
    }

    ArchiveResult forward(ForwardReport& report, const std::string& store = "north") {
        return forward(archive, store, report);
    }
    ArchiveResult forward(CountArchive& from, const std::string& store, ForwardReport& report) {
        return ForwardUnsentHours(from, {server.uri(), store}, report);
    }

    std::string central(const std::string& sql) const {
        std::string output;
        EXPECT_TRUE(server.query(sql, output)) << output;
        return output;
    }

    ScopedWorkDir dir;
    PostgresServer server;
    CountArchive archive;
};

TEST_F(ForwardingTest, HoursArriveOnceWithStoreAndMarks) {
    Save(archive, 'a', {{10, 5, 11, kZeroFilled}, {10, 6, 12, {}}});
    Save(archive, 'b', {{10, 7, 13, kMerged}, {11, 0, 0, kGapFilled}});

    ForwardReport report;
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 4);
    EXPECT_EQ(report.waiting, 0);
    const std::string rows = "north|a|2024-01-11|5|11|t|f|f\n"
                             "north|a|2024-01-11|6|12|f|f|f\n"
                             "north|b|2024-01-11|7|13|f|t|f\n"
                             "north|b|2024-01-12|0|0|f|f|t";
    EXPECT_EQ(central(kRows), rows);
    EXPECT_EQ(Unsent(archive), 0);

    ASSERT_TRUE(forward(report).ok);
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(central(kRows), rows);
}

TEST_F(ForwardingTest, ManyHoursGoInSeveralBatches) {
    const Today autumn{2024, 300}; // label days 10 to 159 all lie in 2024
    Save(archive, 'c', Days(150, 2), autumn);
    Save(archive, 'p', Days(10, 3), autumn);

    ForwardReport report;
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 160 * 24);
    EXPECT_EQ(report.waiting, 0);
    EXPECT_EQ(central("SELECT unit, COUNT(*), SUM(count), MIN(date), MAX(date) FROM valdex_hours"
                      " GROUP BY unit ORDER BY unit"),
              "c|3600|7200|2024-01-11|2024-06-08\np|240|720|2024-01-11|2024-01-20");
}

TEST_F(ForwardingTest, ARecollectedHourReplacesTheCentralRow) {
    Save(archive, 'a', {{10, 5, 11, {}}, {10, 6, 12, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);

    Save(archive, 'a', {{10, 6, 40, kMerged}, {10, 7, 41, {}}});
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;

    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(central(kRows), "north|a|2024-01-11|5|11|f|f|f\n"
                              "north|a|2024-01-11|6|40|f|t|f\n"
                              "north|a|2024-01-11|7|41|f|f|f");
}

TEST_F(ForwardingTest, AServerThatIsDownFailsWithTheReasonAndLosesNothing) {
    Save(archive, 'a', Days(1, 1));
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    ASSERT_TRUE(server.stop());
    Save(archive, 'a', Days(2, 5)); // replaces day 10, adds day 11

    const ArchiveResult failed = forward(report);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.reason.rfind("central archive valdex@" + server.socketFolder() +
                                      "/valdex: cannot connect: ",
                                  0),
              0u)
        << failed.reason;
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(report.waiting, 48);
    EXPECT_EQ(Unsent(archive), 48);

    ASSERT_TRUE(server.start()) << server.error();
    const ArchiveResult forwarded = forward(report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 48);
    EXPECT_EQ(report.waiting, 0);
    EXPECT_EQ(central("SELECT COUNT(*), SUM(count) FROM valdex_hours"), "48|240");
}

// A server that takes the connection and never answers: only the default connect_timeout ends
// the wait.
TEST(ForwardingHungServerTest, FailsWithinTheDefaultConnectTimeout) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string uri =
        "postgresql://valdex@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/valdex";
    ScopedWorkDir dir;
    CountArchive archive;
    ASSERT_TRUE(archive.open("counts.sqlite").ok);
    Save(archive, 'a', {{10, 5, 11, {}}});

    ForwardReport report;
    const auto started = std::chrono::steady_clock::now();
    const ArchiveResult failed = ForwardUnsentHours(archive, {uri, "north"}, report);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(listener);

    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.reason.find("cannot connect: "), std::string::npos) << failed.reason;
    EXPECT_NE(failed.reason.find("timeout"), std::string::npos) << failed.reason;
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_EQ(Unsent(archive), 1);
}

TEST_F(ForwardingTest, TwoStoresKeepApart) {
    CountArchive south;
    ASSERT_TRUE(south.open("south.sqlite").ok);
    Save(archive, 'a', {{10, 5, 11, {}}});
    Save(south, 'a', {{10, 5, 21, {}}, {10, 6, 22, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(archive, "north", report).ok);
    ASSERT_TRUE(forward(south, "south", report).ok);

    Save(archive, 'a', {{10, 5, 15, kMerged}});
    ASSERT_TRUE(forward(archive, "north", report).ok);

    EXPECT_EQ(central(kRows), "north|a|2024-01-11|5|15|f|t|f\n"
                              "south|a|2024-01-11|5|21|f|f|f\n"
                              "south|a|2024-01-11|6|22|f|f|f");
}

// Stores forwarding for the first time at once: one creates the schema, none fails.
TEST_F(ForwardingTest, StoresConnectingFirstAtOnceAllSucceed) {
    constexpr int kStores = 8;
    std::vector<ArchiveResult> results(kStores);
    std::latch ready(kStores);
    std::vector<std::thread> threads;
    threads.reserve(kStores);
    for (int store = 0; store < kStores; ++store) {
        threads.emplace_back([&, store] {
            CountArchive local;
            results[store] = local.open("store" + std::to_string(store) + ".sqlite");
            if (!results[store].ok)
                return;
            Save(local, 'a', {{10, 5, store, {}}});
            ready.arrive_and_wait();
            ForwardReport report;
            results[store] =
                ForwardUnsentHours(local, {server.uri(), "store" + std::to_string(store)}, report);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const ArchiveResult& result : results)
        EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(central("SELECT COUNT(*), SUM(count) FROM valdex_hours"), "8|28");
    EXPECT_EQ(central("SELECT version FROM valdex_schema"), "1");
}

TEST_F(ForwardingTest, ANewerCentralSchemaIsRefused) {
    Save(archive, 'a', {{10, 5, 11, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(report).ok);
    central("INSERT INTO valdex_schema(version) VALUES(2)");
    Save(archive, 'a', {{10, 6, 12, {}}});

    const ArchiveResult refused = forward(report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find(": schema version 2 is not one this program knows (up to 1)"),
              std::string::npos)
        << refused.reason;
    EXPECT_EQ(Unsent(archive), 1);
}

// The role of a store may lack the right to create tables once an administrator made them.
TEST_F(ForwardingTest, ARoleWithoutCreateRightsForwardsIntoTheSchemaMadeBefore) {
    CountArchive first;
    ASSERT_TRUE(first.open("first.sqlite").ok);
    Save(first, 'a', {{10, 5, 11, {}}});
    ForwardReport report;
    ASSERT_TRUE(forward(first, "first", report).ok);
    central("CREATE ROLE clerk LOGIN");
    const std::string uri = server.uri("clerk");
    Save(archive, 'b', {{10, 6, 12, {}}});

    const ArchiveResult refused = ForwardUnsentHours(archive, {uri, "north"}, report);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("permission denied for table valdex_schema"), std::string::npos)
        << refused.reason;

    central("GRANT SELECT ON valdex_schema TO clerk");
    central("GRANT SELECT, INSERT, UPDATE ON valdex_hours TO clerk");
    const ArchiveResult forwarded = ForwardUnsentHours(archive, {uri, "north"}, report);
    ASSERT_TRUE(forwarded.ok) << forwarded.reason;
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(central(kRows), "first|a|2024-01-11|5|11|f|f|f\nnorth|b|2024-01-11|6|12|f|f|f");
}

// PGPASSFILE is set for the test only.
class PasswordFileTest : public ForwardingTest {
  protected:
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
        const std::string path = dir.path() + "/pgpass-" + c.name;
        if (c.password != nullptr) {
            test::WriteTextFile(path, std::string("*:*:*:") + PostgresServer::kPasswordRole + ":" +
                                          c.password + "\n");
            // libpq ignores a password file that others may read.
            std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
        }
        ::setenv("PGPASSFILE", path.c_str(), 1);
        Save(archive, 'a', {{10, 5, 11, {}}});

        ForwardReport report;
        const ArchiveResult result = ForwardUnsentHours(archive, {uri, "north"}, report);
        if (c.reasonWords == nullptr) {
            EXPECT_TRUE(result.ok) << result.reason;
            EXPECT_EQ(report.sent, 1);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.reason.find(c.reasonWords), std::string::npos) << result.reason;
            EXPECT_EQ(Unsent(archive), 1);
        }
    }
}

} // namespace
} // namespace valdex
