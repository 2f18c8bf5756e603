// The portal on the built valdex-central, over HTTP, against a PostgreSQL server of the suite's
// own: the session cookie's flags, the forms' CSRF tokens, the login limit, each account's
// stores, hostile parameters and static paths, and oversized requests.
#include "archive/central_schema.h"
#include "central/portal_users.h"
#include "tests/app/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace valdex {
namespace {

using namespace std::chrono_literals;
using test::BodyOf;
using test::HttpClient;
using test::PostgresServer;
using test::StatusOf;

// All accounts start with this password, so session() needs only a name.
constexpr const char* kPassword = "door-portal-2026";

// Two stores with a week of day rollups each: North in the region North, South in the South.
constexpr const char* kChain =
    "INSERT INTO valdex_stores(store, time_zone, default_opens, default_closes, last_forward_at)"
    " VALUES('North', 'UTC', 9, 18, now()), ('South', 'UTC', 9, 18, now());"
    "INSERT INTO valdex_store_units(store, unit) VALUES('North', 'a'), ('South', 'a');"
    "INSERT INTO valdex_store_places VALUES('North', 'North', 'Mall'),"
    " ('South', 'South', 'High street');"
    "INSERT INTO valdex_unit_days(store, unit, date, present_mask, counted_mask, flagged_mask,"
    " total) SELECT s, 'a', d::date, 262143, 262143, 0, CASE WHEN s = 'North' THEN 111 ELSE 777"
    " END FROM unnest(ARRAY['North', 'South']) s,"
    " generate_series(date '2026-12-01', date '2026-12-07', interval '1 day') d;"
    "INSERT INTO valdex_store_days(store, date, total, units, present_all, flagged_any)"
    " SELECT store, date, total, 1, present_mask, 0 FROM valdex_unit_days;"
    "INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged, gap_filled,"
    " outage, start, utc_offset, time_zone) SELECT s, 'a', '2026-12-07', h, 5, false, false,"
    " false, false, timestamptz '2026-12-07 00:00Z' + make_interval(hours => h), 0, 'UTC'"
    " FROM unnest(ARRAY['North', 'South']) s, generate_series(9, 17) h";

// Gives the first header of that name in any letter case, or an empty string when there is none.
// The name goes into the pattern unescaped, so it must hold no regex characters.
std::string Header(const std::string& response, const std::string& name) {
    std::smatch match;
    const std::regex line("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(response, match, line) ? match[1].str() : std::string();
}

// The pattern stops before the closing CR LF. Matches cannot overlap, so if one took that CR LF, a
// second Set-Cookie on the very next line would lack its leading CR LF and be missed.
std::vector<std::string> Headers(const std::string& response, const std::string& name) {
    std::vector<std::string> values;
    const std::regex line("\r\n" + name + ": ([^\r]*)", std::regex::icase);
    for (auto it = std::sregex_iterator(response.begin(), response.end(), line);
         it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1].str());
    return values;
}

// The value a Set-Cookie of the response gives the cookie; nothing when none sets it.
std::optional<std::string> CookieSet(const std::string& response, const std::string& name) {
    for (const std::string& header : Headers(response, "Set-Cookie")) {
        // For "valdex_login=abc; Path=/" the name has 12 characters and the semicolon is at 16, so
        // 16 - 12 - 1 = 3 characters are taken. Without a semicolon the length becomes huge and
        // substr stops at the end of the header. A cookie set to nothing gives an empty string,
        // which is not the same as nullopt: the log-out test relies on that.
        if (header.starts_with(name + "="))
            return header.substr(name.size() + 1, header.find(';') - name.size() - 1);
    }
    return std::nullopt;
}

// Takes the first such field of the page, or gives an empty string when the page has none.
std::string HiddenCsrf(const std::string& page) {
    std::smatch match;
    const std::regex field("name=\"csrf\" value=\"([^\"]*)\"");
    return std::regex_search(page, match, field) ? match[1].str() : std::string();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One database and one server serve a whole suite, so what a test does to an account stays for the
// tests after it. That is why greta is held back, paul logs out and lena changes her password,
// while anna and nils stay usable for the others.
class PortalHttpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<test::ScopedWorkDir>();
        s_postgres = std::make_unique<PostgresServer>();
        ASSERT_TRUE(s_postgres->ok()) << s_postgres->error();
        CentralAddress address;
        ASSERT_TRUE(ReadCentralUri(s_postgres->uri(), address).ok);
        CentralSession session(address, {std::chrono::steady_clock::now() + 60s, 60s});
        ASSERT_TRUE(session.open().ok);
        // The schema must exist before kChain inserts into its tables and before the accounts are
        // added.
        ASSERT_TRUE(PrepareCentralSchema(session).ok);
        std::string output;
        ASSERT_TRUE(s_postgres->query(kChain, output)) << output;
        for (const PortalUser& user : {PortalUser{"anna", PortalRole::HeadOffice, {}, {}},
                                       PortalUser{"nils", PortalRole::Store, {}, {"North"}},
                                       PortalUser{"greta", PortalRole::Store, {}, {"North"}},
                                       PortalUser{"paul", PortalRole::HeadOffice, {}, {}},
                                       PortalUser{"lena", PortalRole::Store, {}, {"South"}}}) {
            const ArchiveResult added = AddPortalUser(session, user, kPassword);
            ASSERT_TRUE(added.ok) << added.reason;
        }
        // The port is chosen before the configuration is written, because the server reads it from
        // there and the tests connect to the same number.
        s_port = test::FreeLocalPort();
        const std::string config = s_dir->path() + "/central.conf";
        test::WriteTextFile(config, "database = " + s_postgres->uri() + "\nport = " +
                                        std::to_string(s_port) + "\nrefresh_seconds = 1\n");
        s_server = std::make_unique<test::ChildProcess>(
            VALDEX_CENTRAL_PATH, std::vector<std::string>{"--config", config, "serve"},
            s_dir->path(), s_dir->path() + "/out.txt", s_dir->path() + "/err.txt");
        ASSERT_TRUE(s_server->started());
        // A started process does not listen yet, so the tests wait until a connection succeeds.
        ASSERT_TRUE(test::WaitUntil([] { return HttpClient(s_port).connected(); }, 20000));
    }

    static void TearDownTestSuite() {
        // A failed assertion in the set-up leaves it early, so the server may be missing here.
        if (s_server && s_server->started()) {
            ::kill(s_server->pid(), SIGTERM);
            int status = 0;
            s_server->waitForExit(5000, status);
        }
        // The server goes first, since it uses the database and writes its output into the folder.
        s_server.reset();
        s_postgres.reset();
        s_dir.reset();
    }

    // Each request has a connection of its own, so only the cookies a test passes on link one
    // request to the next.
    static std::string request(const std::string& bytes) {
        HttpClient client(s_port);
        client.send(bytes);
        return client.response(10s);
    }

    // With no cookies the Cookie header is left out altogether, not sent empty.
    static std::string get(const std::string& target, const std::string& cookies = {}) {
        return request("GET " + target + " HTTP/1.1\r\nHost: x\r\n" +
                       (cookies.empty() ? "" : "Cookie: " + cookies + "\r\n") + "\r\n");
    }

    // Sends the Cookie header even when it is empty. The body goes out as given, so the caller
    // must have URL-encoded it; its size becomes the Content-Length.
    static std::string post(const std::string& target, const std::string& cookies,
                            const std::string& body) {
        return request("POST " + target + " HTTP/1.1\r\nHost: x\r\nCookie: " + cookies +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // Posts the log-in form as a browser would, its token from the log-in page.
    static std::string logIn(const std::string& name, const std::string& password) {
        // The same page supplies both halves of the check, the token in the cookie and the one in
        // the hidden field. Name and password are not encoded here, so a caller can put sequences
        // such as %20 into them.
        const std::string page = get("/login");
        const std::string token = CookieSet(page, "valdex_login").value_or("");
        return post("/login", "valdex_login=" + token,
                    "csrf=" + HiddenCsrf(page) + "&name=" + name + "&password=" + password);
    }

    // The session cookie of a good log-in, as the browser sends it back.
    static std::string session(const std::string& name) {
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // After a failed log-in the caller gets a cookie with an empty value.
        const std::string response = logIn(name, kPassword);
        EXPECT_EQ(StatusOf(response), 303) << response;
        return "valdex_session=" + CookieSet(response, "valdex_session").value_or("");
    }

    // Static because the suite's set-up and tear-down are static and every test gets a new fixture
    // object.
    static inline std::unique_ptr<test::ScopedWorkDir> s_dir;
    static inline std::unique_ptr<PostgresServer> s_postgres;
    static inline std::unique_ptr<test::ChildProcess> s_server;
    static inline int s_port = 0;
};

TEST_F(PortalHttpTest, ALogInGivesAStrictHttpOnlySessionCookie) {
    const std::string response = logIn("anna", kPassword);
    ASSERT_EQ(StatusOf(response), 303) << response;
    EXPECT_EQ(Header(response, "Location"), "/stores");
    // Stays empty when no session cookie is set, and the match below then fails.
    std::string cookie;
    for (const std::string& header : Headers(response, "Set-Cookie")) {
        if (header.starts_with("valdex_session="))
            cookie = header;
    }
    // The whole header must match, so a missing, added or reordered attribute fails the test.
    // Max-Age is 8 hours: 8 * 3600 = 28800.
    EXPECT_TRUE(std::regex_match(cookie, std::regex("valdex_session=[A-Za-z0-9_-]{43}; Path=/; "
                                                    "Max-Age=28800; HttpOnly; Secure; "
                                                    "SameSite=Strict")))
        << cookie;
    // The test writes the Cookie header itself, so the Secure flag does not hold the cookie back
    // on this plain HTTP connection as a browser might.
    const std::string stores =
        get("/stores", "valdex_session=" + *CookieSet(response, "valdex_session"));
    EXPECT_EQ(StatusOf(stores), 200) << stores;
    EXPECT_EQ(Header(stores, "Cache-Control"), "no-store");
    EXPECT_TRUE(Contains(Header(stores, "Content-Security-Policy"), "frame-ancestors 'none'"));
    EXPECT_EQ(Header(stores, "X-Content-Type-Options"), "nosniff");
}

TEST_F(PortalHttpTest, EveryPageWantsASession) {
    for (const char* target : {"/stores", "/stores.csv", "/store?name=North",
                               "/store.csv?name=North", "/health", "/health.csv", "/"}) {
        // No cookie and a made-up one must get the same answer.
        for (const char* cookies :
             {"", "valdex_session=forged-token-of-43-characters-xxxxxxxxxxxx"}) {
            const std::string response = get(target, cookies);
            EXPECT_EQ(StatusOf(response), 303) << target;
            EXPECT_EQ(Header(response, "Location"), "/login") << target;
            // The headers are searched too: some targets name the store, and the redirect must not
            // repeat it.
            EXPECT_FALSE(Contains(response, "North")) << target;
        }
    }
}

TEST_F(PortalHttpTest, FormsWithoutTheirTokenAreRefused) {
    const std::string page = get("/login");
    const std::string token = CookieSet(page, "valdex_login").value_or("");
    ASSERT_EQ(token.size(), 43U);
    const std::string body = "&name=anna&password=" + std::string(kPassword);
    // Three ways to fail: the right token in the form without its cookie, a form token that
    // differs from the cookie, and a cookie without a form token.
    EXPECT_EQ(StatusOf(post("/login", "", "csrf=" + token + body)), 403);
    EXPECT_EQ(StatusOf(post("/login", "valdex_login=" + token, "csrf=other" + body)), 403);
    EXPECT_EQ(StatusOf(post("/login", "valdex_login=" + token, body)), 403);

    const std::string cookies = session("paul");
    const std::string stores = get("/stores", cookies);
    const std::string csrf = HiddenCsrf(BodyOf(stores));
    ASSERT_FALSE(csrf.empty());
    // The wrong token is as long as a real one, so its length alone cannot be what refuses it. The
    // request after it shows that a refused log-out leaves the session alive.
    EXPECT_EQ(StatusOf(post("/logout", cookies, "csrf=" + std::string(43, 'x'))), 403);
    EXPECT_EQ(StatusOf(get("/stores", cookies)), 200);
    const std::string loggedOut = post("/logout", cookies, "csrf=" + csrf);
    EXPECT_EQ(StatusOf(loggedOut), 303);
    // The cookie must be set to an empty value; a response that did not set it would give nullopt
    // and fail.
    EXPECT_EQ(CookieSet(loggedOut, "valdex_session"), "");
    // The old cookie is sent once more, as if the browser had kept it: the session must have ended
    // on the server, not just in the browser.
    EXPECT_EQ(StatusOf(get("/stores", cookies)), 303);
}

TEST_F(PortalHttpTest, FailedLogInsHoldTheNameBack) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(StatusOf(logIn("greta", "wrong-password-" + std::to_string(i))), 401);
    // The right password is refused as well, so the hold is on the name and not on wrong guesses
    // alone.
    const std::string held = logIn("greta", kPassword);
    EXPECT_EQ(StatusOf(held), 429) << held;
    EXPECT_FALSE(Header(held, "Retry-After").empty());
    EXPECT_FALSE(CookieSet(held, "valdex_session").has_value());
    // Another name from the same client still gets the ordinary 401, so five failures hold back
    // just the one name. The name has no account, and the answer is that for a wrong password.
    EXPECT_EQ(StatusOf(logIn("nobody-at-all", kPassword)), 401);
}

// A store account edits the address to reach another store: refused, and nothing of it is in
// the answer.
TEST_F(PortalHttpTest, AStoreAccountReachesOnlyItsOwnStores) {
    const std::string nils = session("nils");
    // The page and the CSV are both tried, with and without a period. A store that does not exist
    // also gives 403, so the account cannot tell it from one it may not see.
    for (const char* target : {"/store?name=South", "/store.csv?name=South",
                               "/store?name=South&view=period&from=2026-12-01&to=2026-12-07",
                               "/store.csv?name=South&view=period&from=2026-12-01&to=2026-12-07",
                               "/store?name=Nowhere"}) {
        const std::string response = get(target, nils);
        EXPECT_EQ(StatusOf(response), 403) << target;
        // 777 is South's total for each single day, while North has 111 a day.
        EXPECT_FALSE(Contains(BodyOf(response), "777")) << target;
    }
    EXPECT_EQ(StatusOf(get("/store?name=North&date=2026-12-07", nils)), 200);
    const std::string csv = get("/stores.csv?from=2026-12-01&to=2026-12-07", nils);
    // Here 777 is North's own figure for the week, 7 * 111, so the checks below look for the name
    // South instead.
    EXPECT_TRUE(Contains(BodyOf(csv), "\r\nNorth,North,Mall,2026-12-01,2026-12-07,777,")) << csv;
    EXPECT_FALSE(Contains(BodyOf(csv), "South")) << csv;
    EXPECT_FALSE(Contains(BodyOf(get("/health", nils)), "South"));
    EXPECT_FALSE(Contains(BodyOf(get("/health.csv", nils)), "South"));

    const std::string anna = session("anna");
    EXPECT_EQ(StatusOf(get("/store?name=South&date=2026-12-07", anna)), 200);
    // Head office may see every store, so an unknown name is told as such with 404.
    EXPECT_EQ(StatusOf(get("/store?name=Nowhere", anna)), 404);
}

struct HostileCase {
    const char* target;
    int status;
};

// Being a suite of its own, it runs the inherited set-up again and has its own server and
// database.
class PortalHostileTest : public PortalHttpTest,
                          public ::testing::WithParamInterface<HostileCase> {};

// SQL in every parameter is a value like any other: a clear refusal or an empty result, never
// a failed statement, and the database's figures are untouched after it.
TEST_P(PortalHostileTest, ParametersNeverBecomeSql) {
    // Static, so one log-in serves all the rows of this suite.
    static const std::string anna = session("anna");
    const std::string response = get(GetParam().target, anna);
    EXPECT_EQ(StatusOf(response), GetParam().status) << GetParam().target << "\n" << response;
    std::string rows;
    // Asked after every row, so a change shows at the request that made it. Two stores with seven
    // days each give 14 rows, and 7 * 111 + 7 * 777 = 6216.
    ASSERT_TRUE(s_postgres->query("SELECT COUNT(*), SUM(total) FROM valdex_store_days", rows));
    EXPECT_EQ(rows, "14|6216");
}

// Dates, views and bytes that are not valid text give 400. A region or group that matches nothing
// is still a good question and gives 200, as does an unknown sort order. A store name that matches
// nothing gives 404, because anna is head office.
INSTANTIATE_TEST_SUITE_P(
    Parameters, PortalHostileTest,
    ::testing::Values(
        HostileCase{"/stores?from=2026-12-01'%3B%20DROP%20TABLE%20valdex_store_days%3B--", 400},
        HostileCase{"/stores?to=1%20OR%201%3D1", 400},
        HostileCase{"/stores?region=x'%20OR%20'1'%3D'1", 200},
        HostileCase{"/stores?group=%27%3B%20DELETE%20FROM%20valdex_store_days%3B--", 200},
        HostileCase{"/stores?sort=total%3B%20DROP%20TABLE%20x&dir=asc%27", 200},
        HostileCase{"/stores.csv?region=%27)%20UNION%20SELECT%20password_hash%20FROM%20"
                    "valdex_portal_users--",
                    200},
        HostileCase{"/store?name=North'%20OR%20'1'%3D'1", 404},
        HostileCase{"/store?name=North&date=2026-12-07'--", 400},
        HostileCase{"/store?name=North&view=period&from=2026-12-01&to=2026-12-07%27%3B", 400},
        HostileCase{"/store?name=North&view=x'%3B--", 400}, HostileCase{"/store?name=%00", 400},
        HostileCase{"/store?name=%FF%FE", 400}, HostileCase{"/stores?region=%C3%28", 400},
        HostileCase{"/compare?store=North&store=%ED%A0%80", 400}));

// Behind the reverse proxy every request comes from 127.0.0.1: the proxy's X-Real-IP tells the
// clients apart, so twenty failures from one hold back that client only.
TEST_F(PortalHttpTest, FailedLogInsHoldTheClientBackByTheProxysAddress) {
    // Builds its own request because post() has no place for the X-Real-IP header.
    const auto logInFrom = [](const std::string& address, const std::string& name) {
        const std::string page = get("/login");
        const std::string token = CookieSet(page, "valdex_login").value_or("");
        const std::string body =
            "csrf=" + HiddenCsrf(page) + "&name=" + name + "&password=wrong-password";
        return StatusOf(request("POST /login HTTP/1.1\r\nHost: x\r\nX-Real-IP: " + address +
                                "\r\nCookie: valdex_login=" + token + "\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body));
    };
    // Each guess uses a new name, so the limit of five failures for one name cannot be what
    // answers 429 below.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(logInFrom("192.0.2.7", "guess" + std::to_string(i)), 401) << i;
    EXPECT_EQ(logInFrom("192.0.2.7", "guess-again"), 429);
    // The name just refused gets a plain 401 from another address, which shows that the address
    // was held and not the name.
    EXPECT_EQ(logInFrom("192.0.2.8", "guess-again"), 401);
}

// The names are already URL-encoded, since logIn() sends them as they are. Bytes that are not
// valid UTF-8 count as a wrong name here and give 401, while the page parameters above give 400.
// With one address for all log-ins sent without X-Real-IP, the wrong ones here and in greta's test
// come to nine, below the client's limit of twenty.
TEST_F(PortalHttpTest, ALogInNameLikeSqlIsJustAWrongName) {
    EXPECT_EQ(StatusOf(logIn("anna'%20OR%20'1'%3D'1", kPassword)), 401);
    EXPECT_EQ(StatusOf(logIn("anna'--", "x")), 401);
    EXPECT_EQ(StatusOf(logIn("anna%FF", kPassword)), 401);
}

TEST_F(PortalHttpTest, OnlyTheStyleSheetIsServedUnderStatic) {
    // Fetched without a cookie: the log-in page needs its style sheet before there is a session.
    const std::string css = get("/static/portal.css");
    EXPECT_EQ(StatusOf(css), 200);
    EXPECT_EQ(Header(css, "Content-Type"), "text/css; charset=utf-8");
    // The targets go out exactly as written, whereas a browser would resolve the dots before
    // sending. Either refusal will do, as long as no line of the password file comes back.
    for (const char* target :
         {"/static/../../etc/passwd", "/static/%2e%2e/%2e%2e/etc/passwd", "/static/",
          "/static/portal.css/../../etc/passwd", "/static//etc/passwd", "/static/..%2fportal.css",
          "/../../etc/passwd"}) {
        const std::string response = get(target);
        EXPECT_TRUE(StatusOf(response) == 404 || StatusOf(response) == 400) << target << "\n"
                                                                            << response;
        EXPECT_FALSE(Contains(response, "root:")) << target;
    }
}

TEST_F(PortalHttpTest, OversizedRequestsAreRefused) {
    const std::string page = get("/login");
    const std::string token = CookieSet(page, "valdex_login").value_or("");
    // The token is right in both the cookie and the form, so the refusal can come only from the
    // size.
    const std::string big = "csrf=" + token + "&name=anna&password=" + std::string(20000, 'x');
    EXPECT_EQ(StatusOf(post("/login", "valdex_login=" + token, big)), 413);
    // A long header and a long request target both give 431, while the long body above gives 413.
    EXPECT_EQ(StatusOf(get("/stores", "valdex_session=" + std::string(20000, 'y'))), 431);
    EXPECT_EQ(StatusOf(get("/stores?region=" + std::string(20000, 'z'))), 431);
}

TEST_F(PortalHttpTest, ANewPasswordEndsTheAccountsSessions) {
    const std::string lena = session("lena");
    EXPECT_EQ(StatusOf(get("/stores", lena)), 200);
    CentralAddress address;
    ASSERT_TRUE(ReadCentralUri(s_postgres->uri(), address).ok);
    CentralSession database(address, {std::chrono::steady_clock::now() + 60s, 60s});
    ASSERT_TRUE(database.open().ok);
    // The password is changed in the database and not through the portal, so the running server
    // has to find out from there that the session has ended. After this lena can no longer log in
    // with kPassword.
    ASSERT_TRUE(SetPortalPassword(database, "lena", "another-password-2026").ok);
    const std::string after = get("/stores", lena);
    EXPECT_EQ(StatusOf(after), 303);
    EXPECT_EQ(Header(after, "Location"), "/login");
}

// With the database out of reach the log-in page still comes, and a log-in is answered 503 with
// a page that names neither the database's address nor its role: those go to the server's log.
TEST(PortalWithoutDatabase, SaysSoWithoutNamingTheDatabase) {
    // Uses its own folder, port and server instead of the fixture, whose database is in reach.
    test::ScopedWorkDir dir;
    const int port = test::FreeLocalPort();
    test::WriteTextFile(dir.path() + "/central.conf",
                        "database = postgresql://secret_role@127.0.0.1:1/counts\nport = " +
                            std::to_string(port) + "\n");
    test::ChildProcess central(VALDEX_CENTRAL_PATH,
                               {"--config", dir.path() + "/central.conf", "serve"}, dir.path(),
                               dir.path() + "/out.txt", dir.path() + "/err.txt");
    ASSERT_TRUE(test::WaitUntil([port] { return HttpClient(port).connected(); }, 20000));
    // The fixture's request() is tied to the suite's port, so this sends to the server started
    // here.
    const auto ask = [port](const std::string& bytes) {
        HttpClient client(port);
        client.send(bytes);
        return client.response(10s);
    };
    const std::string page = ask("GET /login HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(StatusOf(page), 200);
    const std::string token = CookieSet(page, "valdex_login").value_or("");
    // The cookie's token also serves as the form's, so the log-in passes the token check and gets
    // as far as the database.
    const std::string body = "csrf=" + token + "&name=anna&password=" + kPassword;
    const std::string refused =
        ask("POST /login HTTP/1.1\r\nHost: x\r\nCookie: valdex_login=" + token +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_FALSE(Contains(refused, "secret_role")) << refused;
    EXPECT_FALSE(Contains(refused, "127.0.0.1:1")) << refused;
    ::kill(central.pid(), SIGTERM);
    int status = 0;
    // The server must have ended before its error output is read, or the last lines might still be
    // missing.
    ASSERT_TRUE(central.waitForExit(10000, status));
    // The failure must still be found in the log, since the page does not explain it.
    EXPECT_TRUE(Contains(test::ReadTextFile(dir.path() + "/err.txt"), "portal: central archive"));
}

} // namespace
} // namespace valdex
