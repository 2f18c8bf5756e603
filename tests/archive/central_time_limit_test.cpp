// The forwarding's bounds whatever the server does: a server that logs the store in and then
// never answers is left at the time limit, and a close request ends the forwarding at once, with
// or without a server that answers. Either way nothing is committed centrally and every hour
// stays unsent.
#include "central_fixture.h"
#include "tests/support/silent_postgres.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace valdex {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::PostgresServer;
using test::SilentPostgres;

constexpr Today kToday{2024, 40};

// A close request's pipe: readable once written to.
class StopPipe final {
  public:
    StopPipe() { m_ok = ::pipe2(m_fds, O_CLOEXEC) == 0; }
    ~StopPipe() {
        if (m_ok) {
            ::close(m_fds[0]);
            ::close(m_fds[1]);
        }
    }
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    bool ok() const { return m_ok; }
    int readFd() const { return m_fds[0]; }
    void request() const { [[maybe_unused]] const ssize_t written = ::write(m_fds[1], "T", 1); }

  private:
    int m_fds[2] = {-1, -1};
    bool m_ok = false;
};

enum class Server { Silent, Answering };
enum class Stop { Never, Before, After300ms };

TEST(ForwardingLimitsTest, EndsAtTheTimeLimitOrACloseRequestAndKeepsEveryHourUnsent) {
    struct Case {
        const char* name;
        Server server;
        seconds allowed;
        Stop stop;
        const char* reasonWords;
        milliseconds atLeast;
        milliseconds atMost;
    };
    const Case cases[] = {
        {"SilentServerAtTheLimit", Server::Silent, seconds(2), Stop::Never,
         ": cannot limit the statement time: the forwarding's time limit of 2 s is up",
         milliseconds(2000), milliseconds(5000)},
        {"SilentServerCloseRequest", Server::Silent, seconds(60), Stop::After300ms,
         ": stopped by a close request", milliseconds(300), milliseconds(3000)},
        {"AnsweringServerCloseRequestBefore", Server::Answering, seconds(60), Stop::Before,
         ": cannot connect: stopped by a close request", milliseconds(0), milliseconds(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TimeZoneScope utc("UTC");
        test::ScopedWorkDir dir;
        SilentPostgres silent;
        ASSERT_TRUE(silent.ok()) << silent.error();
        std::optional<PostgresServer> answering;
        if (c.server == Server::Answering) {
            answering.emplace();
            ASSERT_TRUE(answering->ok()) << answering->error();
        }
        const std::string uri = answering ? answering->uri() : silent.uri();
        CountArchive archive;
        ASSERT_TRUE(archive.open("counts.sqlite").ok);
        test::SaveInNewRun(archive, 'a', test::HoursFrom(10, 0, 30), kToday);
        StopPipe stop;
        ASSERT_TRUE(stop.ok());
        if (c.stop == Stop::Before)
            stop.request();
        std::thread requester([&] {
            if (c.stop == Stop::After300ms) {
                std::this_thread::sleep_for(milliseconds(300));
                stop.request();
            }
        });

        ForwardReport report;
        const auto started = std::chrono::steady_clock::now();
        const ArchiveResult failed =
            ForwardUnsentHours(archive, {uri, "north", "UTC"}, report, {c.allowed, stop.readFd()});
        const auto waited =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
        requester.join();

        EXPECT_FALSE(failed.ok);
        EXPECT_NE(failed.reason.find(c.reasonWords), std::string::npos) << failed.reason;
        EXPECT_GE(waited, c.atLeast);
        EXPECT_LE(waited, c.atMost);
        EXPECT_EQ(report.sent, 0);
        EXPECT_EQ(report.waiting, 30);
        std::int64_t unsent = 0;
        ASSERT_TRUE(archive.unsentCount(unsent).ok);
        EXPECT_EQ(unsent, 30);
        if (c.server == Server::Silent) {
            EXPECT_EQ(silent.loggedIn(), 1);
        } else {
            std::string tables;
            ASSERT_TRUE(answering->query("SELECT to_regclass('valdex_hours') IS NULL", tables));
            EXPECT_EQ(tables, "t");
        }
    }
}

} // namespace
} // namespace valdex
