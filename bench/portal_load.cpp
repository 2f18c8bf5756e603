/*
 * Measures head office's portal with many users at once. TimePortal creates the accounts, lets
 * ExplainPages check the plans on a valdex-central of its own, then starts another for the load,
 * whose sessions must not carry the explain settings. The users log in before the clock runs; each
 * then has a thread that walks through Round's pages and adds its times to one shared Timings.
 * Load prints them once the threads are joined, first with pauses between pages, then without.
 */
#include "portal_load.h"

#include "archive/central_session.h"
#include "central/portal_users.h"
#include "tests/app/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace valdex::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Goes into the log-in form as it stands, so it must consist of characters that need no URL
// encoding.
constexpr const char* kPassword = "bench-portal-password";
// The accounts are numbered in this order: user0 to user14 are head office's, user15 to user19 the
// stores'. ExplainPages logs in as user0 and so relies on at least one head office user.
constexpr int kHeadOfficeUsers = 15;
constexpr int kStoreUsers = 5;
constexpr int kStoresPerStoreUser = 3;

// A row of the printed table. The name must equal the one Round gives the page, or PrintTimings
// finds no times for it and leaves the row out.
struct Page {
    const char* name;
    double goalMs; // 0: none set
};

// Shared by the user threads. The mutex guards the map, keyed by page name; the failure counter is
// atomic and needs no lock.
struct Timings {
    std::mutex mutex;
    std::map<std::string, std::vector<double>> seconds;
    std::atomic<int> failures{0};
};

// Rounds the position down: of 200 times the p99 is index 197, the third largest. The values must
// not be empty, so PrintTimings skips a page without times first.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Replaces spaces alone, "Store 007" becoming "Store+007", which is enough for names of letters,
// digits and spaces.
std::string Encoded(const std::string& text) {
    std::string encoded;
    for (const char c : text)
        encoded += c == ' ' ? std::string("+") : std::string(1, c);
    return encoded;
}

// The date in UTC 24 hours ago. Just after midnight in a zone east of UTC this is still the day
// before the local yesterday.
std::string Yesterday() {
    const std::time_t yesterday = std::time(nullptr) - 86400;
    std::tm utc{};
    ::gmtime_r(&yesterday, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// Opens a connection for each request. The result is empty when the request cannot be sent.
std::string Get(int port, const std::string& target, const std::string& cookie) {
    test::HttpClient client(port);
    if (!client.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nCookie: " + cookie + "\r\n\r\n"))
        return {};
    return client.response(30s);
}

// The session cookie of a log-in through the form, as a browser gets it.
std::string LogIn(int port, const std::string& name) {
    // The form's page sets a token cookie, and the POST must return that token twice, as the
    // cookie and as the csrf field. An empty result means that no token or no session cookie came
    // back.
    const std::string page = Get(port, "/login", "");
    std::smatch token;
    if (!std::regex_search(page, token, std::regex("valdex_login=([A-Za-z0-9_-]+)")))
        return {};
    const std::string body =
        "csrf=" + token[1].str() + "&name=" + name + "&password=" + std::string(kPassword);
    test::HttpClient client(port);
    client.send("POST /login HTTP/1.1\r\nHost: x\r\nCookie: valdex_login=" + token[1].str() +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string response = client.response(30s);
    std::smatch session;
    if (!std::regex_search(response, session, std::regex("valdex_session=([A-Za-z0-9_-]{43})")))
        return {};
    return "valdex_session=" + session[1].str();
}

// The pages one user asks for on its round, its stores chosen by its number and the round.
std::vector<std::pair<std::string, std::string>> Round(const std::vector<std::string>& seen,
                                                       int round) {
    // `seen` must not be empty. A user with 3 stores gets stores 0, 1, 2 and then 0 again as the
    // rounds go on.
    const std::string store = Encoded(seen[static_cast<std::size_t>(round) % seen.size()]);
    std::string compare;
    // Up to four stores, 7 places apart and wrapped around: in round 0 a list of 300 gives 0, 7,
    // 14 and 21, and a list of 3 gives 0, 1 and 2.
    for (std::size_t i = 0; i < std::min<std::size_t>(4, seen.size()); ++i)
        compare += (i == 0 ? "?store=" : "&store=") +
                   Encoded(seen[(static_cast<std::size_t>(round) + i * 7) % seen.size()]);
    return {{"Stores", "/stores"},
            {"Stores CSV", "/stores.csv"},
            {"Store day", "/store?name=" + store + "&date=" + Yesterday()},
            {"Store period", "/store?name=" + store + "&view=period"},
            {"Store CSV", "/store.csv?name=" + store + "&view=period"},
            {"Compare", "/compare" + compare},
            {"Health", "/health"},
            {"Health CSV", "/health.csv"},
            {"Store health", "/health/store?name=" + store}};
}

// Entry i of `seen` holds the stores of the account "user" + i; TimePortal relies on that order
// when it pairs cookies with stores. A store user's stores start at i x 3, so user15 gets 45, 46
// and 47, or 5, 6 and 7 in a chain of 40.
bool AddAccounts(const test::PostgresServer& server, const std::vector<std::string>& stores,
                 std::vector<std::vector<std::string>>& seen) {
    CentralAddress address;
    if (!ReadCentralUri(server.uri(), address).ok)
        return false;
    // The 120 seconds cover the creation of all the accounts together.
    CentralSession session(address, {SteadyClock::now() + 120s, 120s});
    if (!session.open().ok)
        return false;
    for (int i = 0; i < kHeadOfficeUsers + kStoreUsers; ++i) {
        PortalUser user{"user" + std::to_string(i), PortalRole::HeadOffice, {}, {}};
        if (i >= kHeadOfficeUsers) {
            user.role = PortalRole::Store;
            for (int k = 0; k < kStoresPerStoreUser; ++k)
                user.stores.push_back(
                    stores[static_cast<std::size_t>(i * kStoresPerStoreUser + k) % stores.size()]);
        }
        const ArchiveResult added = AddPortalUser(session, user, kPassword);
        if (!added.ok) {
            std::fprintf(stderr, "%s\n", added.reason.c_str());
            return false;
        }
        seen.push_back(user.role == PortalRole::HeadOffice ? stores : user.stores);
    }
    return true;
}

// Prints a failure and goes on, so the caller does not learn of it.
void Sql(const test::PostgresServer& server, const std::string& statement) {
    std::string output;
    if (!server.query(statement, output))
        std::fprintf(stderr, "%s\n", output.c_str());
}

// valdex-central on the chain at `port`, once it answers; nothing when it does not.
std::unique_ptr<test::ChildProcess> StartCentral(const test::PostgresServer& server,
                                                 const std::string& folder, int port) {
    test::WriteTextFile(folder + "/portal.conf",
                        "database = " + server.uri() + "\nport = " + std::to_string(port) + "\n");
    auto central = std::make_unique<test::ChildProcess>(
        VALDEX_CENTRAL_PATH, std::vector<std::string>{"--config", folder + "/portal.conf", "serve"},
        folder, folder + "/portal.out", folder + "/portal.err");
    // Waits up to a minute for the port to accept a connection, not for a page. On failure the
    // process object is destroyed with the pointer.
    if (!test::WaitUntil([port] { return test::HttpClient(port).connected(); }, 60000))
        return nullptr;
    return central;
}

void Stop(test::ChildProcess& central) {
    ::kill(central.pid(), SIGTERM);
    int status = 0;
    central.waitForExit(10000, status);
}

// Asks for each page once from a valdex-central whose every database session explains each
// statement it runs into the server's log; prints the plans' lines and whether one scans the
// hours or the unit days whole.
bool ExplainPages(const test::PostgresServer& server, const std::string& folder,
                  const std::vector<std::string>& stores) {
    const std::string log = server.socketFolder() + "/server.log";
    // For the server's role only: the sessions of this valdex-central, which ends before the load.
    Sql(server, "ALTER ROLE valdex SET session_preload_libraries = 'auto_explain'");
    // A threshold of 0 logs every statement's plan. Role settings apply when a session starts, so
    // they are made before valdex-central connects.
    Sql(server, "ALTER ROLE valdex SET auto_explain.log_min_duration = 0");
    Sql(server, "ALTER ROLE valdex SET auto_explain.log_analyze = on");
    // Opened at the end to note how long the log is now; reading later starts there and leaves out
    // what came before.
    std::ifstream before(log, std::ios::ate);
    const std::streamoff start = before.tellg();
    const int port = test::FreeLocalPort();
    std::unique_ptr<test::ChildProcess> central = StartCentral(server, folder, port);
    if (central) {
        const std::string cookie = LogIn(port, "user0");
        for (const auto& [name, target] : Round(stores, 0))
            Get(port, target, cookie);
        // Stopped before the log is read, so its sessions no longer add plans.
        Stop(*central);
    }
    // Done even when valdex-central did not start. Left in place, the settings would have the
    // load's sessions explain their statements too, and slow the pages being timed.
    Sql(server, "ALTER ROLE valdex RESET ALL");
    std::ifstream after(log);
    after.seekg(start);
    bool wholeScan = false;
    std::string line;
    std::printf("\nthe pages' statements as the server ran them (auto_explain):\n");
    while (std::getline(after, line)) {
        // 12 is the 11 characters of "Query Text:" and the space after them. Of a statement that
        // spans several lines, just the first is printed.
        if (line.find("Query Text:") != std::string::npos)
            std::printf("-- %.110s\n", line.substr(line.find("Query Text:") + 12).c_str());
        else if (line.find("->") != std::string::npos || line.find("Scan") != std::string::npos)
            std::printf("%.140s\n", line.c_str());
        if (line.find("Seq Scan on valdex_hours") != std::string::npos ||
            line.find("Seq Scan on valdex_unit_days") != std::string::npos)
            wholeScan = true;
    }
    std::printf("no page scans valdex_hours or valdex_unit_days whole: %s\n",
                wholeScan ? "NO" : "yes");
    // False as well when valdex-central did not start, since a log without plans proves nothing
    // about scans.
    return central && !wholeScan;
}

// Reads the VmRSS line of Linux's /proc, which is in KiB; atol skips the blanks after the label.
// -1 stands for a process that is gone or has no such line.
long ResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// One user's requests from its start until the end, each page after the other, with `pause`
// between two.
void User(int port, const std::string& cookie, const std::vector<std::string>& seen,
          std::chrono::milliseconds pause, SteadyClock::time_point start,
          SteadyClock::time_point end, Timings& timings) {
    std::this_thread::sleep_until(start);
    // The end is checked between rounds, so a round under way is finished and a user may run past
    // `end` by up to nine pages and their pauses.
    for (int round = 0; SteadyClock::now() < end; ++round) {
        for (const auto& [name, target] : Round(seen, round)) {
            std::this_thread::sleep_for(pause);
            // Taken after the pause and before connecting, so the time covers the connection and
            // the whole answer but not the user's reading.
            const SteadyClock::time_point started = SteadyClock::now();
            const std::string response = Get(port, target, cookie);
            const double seconds =
                std::chrono::duration<double>(SteadyClock::now() - started).count();
            if (test::StatusOf(response) != 200) {
                // The first five failures are printed and the others just counted. A failed
                // request adds no time, so quick errors cannot improve the percentiles.
                if (timings.failures++ < 5)
                    std::fprintf(stderr, "%s answered: %.120s\n", target.c_str(), response.c_str());
                continue;
            }
            // Locked after the answer is in, so users do not wait for one another's requests.
            const std::lock_guard lock(timings.mutex);
            timings.seconds[name].push_back(seconds);
        }
    }
}

void PrintTimings(Timings& timings) {
    std::printf("%-14s %9s %10s %10s %10s\n", "page", "requests", "p50 ms", "p99 ms", "goal ms");
    for (const Page& page :
         {Page{"Stores", 300}, Page{"Stores CSV", 300}, Page{"Store day", 150},
          Page{"Store period", 150}, Page{"Store CSV", 150}, Page{"Compare", 0},
          Page{"Health", 100}, Page{"Health CSV", 100}, Page{"Store health", 100}}) {
        // operator[] adds an empty entry for a page without times, which is why `timings` is not
        // const. No lock is taken, as the users have been joined by now.
        const std::vector<double>& times = timings.seconds[page.name];
        if (times.empty())
            continue;
        const double p99 = Percentile(times, 0.99) * 1000;
        // The goal is held against the p99: above it the row ends in "over", and a goal of 0
        // prints as "-".
        std::printf("%-14s %9zu %10.1f %10.1f %10s%s\n", page.name, times.size(),
                    Percentile(times, 0.5) * 1000, p99,
                    page.goalMs > 0 ? std::to_string(static_cast<int>(page.goalMs)).c_str() : "-",
                    page.goalMs > 0 && p99 > page.goalMs ? "  over" : "");
    }
    std::printf("failed requests: %d\n", timings.failures.load());
}

// Every user on the pages for `seconds`, `pause` between two of a user's requests; prints the
// timings and the server's resident memory every 5 s.
bool Load(const test::ChildProcess& central, int port, const std::vector<std::string>& cookies,
          const std::vector<std::vector<std::string>>& seen, std::chrono::milliseconds pause,
          int seconds) {
    Timings timings;
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::seconds(seconds);
    // The first sample is taken before the users start, as a base for the later ones.
    std::vector<long> resident{ResidentKib(central.pid())};
    std::vector<std::thread> users;
    // Users who read their pages come in one after another over the first pause, as people do,
    // not all in the same instant.
    const SteadyClock::time_point begun = SteadyClock::now();
    // With 20 users and a pause of 1000 ms, user i starts after i x 50 ms, the last at 950 ms;
    // without a pause they start together. std::thread copies its arguments, so cref and ref pass
    // the shared objects themselves, which outlive the threads joined below.
    for (std::size_t i = 0; i < cookies.size(); ++i)
        users.emplace_back(User, port, std::cref(cookies[i]), std::cref(seen[i]), pause,
                           begun + pause * static_cast<int>(i) / static_cast<int>(cookies.size()),
                           end, std::ref(timings));
    // Samples while the users run; in 60 seconds that makes about 13 with the first. The last
    // sleep may end after `end`.
    while (SteadyClock::now() < end) {
        std::this_thread::sleep_for(5s);
        resident.push_back(ResidentKib(central.pid()));
    }
    for (std::thread& user : users)
        user.join();
    std::printf("\n%zu users for %d s, %lld ms between a user's pages, a new connection each:\n",
                cookies.size(), seconds, static_cast<long long>(pause.count()));
    PrintTimings(timings);
    std::printf("valdex-central resident memory every 5 s (KiB):");
    for (const long kib : resident)
        std::printf(" %ld", kib);
    std::printf("\n");
    return timings.failures == 0;
}

} // namespace

// False when an account, the server or a log-in fails, when a plan scans a large table whole, or
// when a request of the load fails. A bad plan does not stop the load, so its timings are still
// printed.
bool TimePortal(const test::PostgresServer& server, const std::string& folder,
                const std::vector<std::string>& stores, int seconds) {
    std::vector<std::vector<std::string>> seen;
    if (!AddAccounts(server, stores, seen))
        return false;
    bool ok = ExplainPages(server, folder, stores);
    const int port = test::FreeLocalPort();
    const std::unique_ptr<test::ChildProcess> central = StartCentral(server, folder, port);
    if (!central)
        return false;
    std::vector<std::string> cookies;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Logged in one by one before the load, so the log-ins do not enter the timings. A session
        // lost here would turn that user's requests into failures, hence the early return.
        cookies.push_back(LogIn(port, "user" + std::to_string(i)));
        if (cookies.back().empty()) {
            std::fprintf(stderr, "user%zu could not log in\n", i);
            return false;
        }
    }

    // As people read a page before the next, then with no pause at all: what the machine
    // manages when every user asks at once.
    ok = Load(*central, port, cookies, seen, 1000ms, seconds) && ok;
    ok = Load(*central, port, cookies, seen, 0ms, seconds) && ok;
    Stop(*central);
    return ok;
}

} // namespace valdex::bench
