/*
 * Runs the built valdex-central program as a child process and judges it only from outside: by its
 * exit status, the text it prints, its HTTP answers and the rows it leaves in a PostgreSQL server.
 * Each test writes its config file first, prepares a database where it needs one, and then starts
 * the program. The one-shot commands go through runToEnd or, for the password prompts,
 * RunOnTerminal. The serving tests start a ChildProcess, poll it with getUntil until the state
 * they want appears, and end it with a signal. The last part is a table of runs that must fail
 * with a given status and reason.
 */
#include "archive/central_schema.h"
#include "central/password_hash.h"
#include "tests/app/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres_server.h"
#include "tests/support/prometheus_server.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace valdex::test;
using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so each one has its own work directory. Within a test,
// the runs share the same in.txt, out.txt and err.txt, so a test must read a run's output before
// it starts the next run.
class CentralProgramTest : public testing::Test {
  protected:
    std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

    // Runs valdex-central to its end, input on its standard input; its standard error in errors.
    int runToEnd(const std::vector<std::string>& words, std::string& errors,
                 const std::string& input = {}) {
        // The input file must exist before the child starts. With the default empty input the
        // program meets the end of its input at once, so a command that reads a password cannot
        // wait for one that never comes.
        WriteTextFile(path("in.txt"), input);
        ChildProcess child(VALDEX_CENTRAL_PATH, words, m_dir.path(), path("out.txt"),
                           path("err.txt"), path("in.txt"));
        int status = 0;
        // On a timeout errors keeps what the caller had in it. The -1 cannot be mistaken for a
        // real exit status, which lies between 0 and 255.
        if (!child.waitForExit(20000, status))
            return -1;
        errors = ReadTextFile(path("err.txt"));
        // An end by a signal, such as a crash, also gives -1, so it never matches the status a
        // test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // GETs target until check accepts the response or 20 s pass; the last response.
    std::string getUntil(int port, const std::string& target,
                         const std::function<bool(const std::string&)>& check) {
        // Declared outside the lambda so that the last response outlives a check that never
        // passed. The caller then asserts on it again and prints it in the failure.
        std::string response;
        WaitUntil(
            [&] {
                // Each try opens a connection of its own, because the first ones may come before
                // the server listens.
                HttpClient client(port);
                client.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
                // The short wait for one response lets a try that gets no answer give way to the
                // next one within the 20 s.
                response = client.response(2s);
                return check(response);
            },
            20000);
        return response;
    }

    ScopedWorkDir m_dir;
};

// A plain search for the exact bytes, with no patterns: spaces and line ends in part count. An
// empty part is found in any text.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads the terminal's text onto shown until it ends with prompt, or the program has closed the
// terminal (an empty prompt waits for that), or 20 s pass. Whether the prompt came.
bool ReadUntil(int terminal, const std::string& prompt, std::string& shown) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Every string ends with the empty string, so an empty prompt needs the test of its own;
    // without it the loop would stop at once instead of waiting for the terminal to close.
    while (prompt.empty() || !shown.ends_with(prompt)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd ready{terminal, POLLIN, 0};
        // Waits at most 100 ms at a time, so that the deadline is looked at again even when the
        // program prints nothing. A poll broken off by a signal is simply tried again.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        // On Linux, reading the master side of a terminal fails with EIO once the program's side
        // is closed, where a pipe would give 0. Both mean the end here: success when waiting for
        // the close, failure when a prompt was still due.
        if (got <= 0)
            return prompt.empty();
        // The text is added to what earlier calls read, so shown grows into the whole dialogue.
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The newline stands for the Enter key: a terminal in line mode hands over the text only then. A
// write that takes only part of the line counts as a failure.
bool Answer(int terminal, const std::string& answer) {
    const std::string line = answer + "\n";
    return ::write(terminal, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Runs valdex-central on a terminal of its own, answering its "Password: " and "Again: "; the
// terminal's text in shown, and the exit status.
int RunOnTerminal(const std::vector<std::string>& words, const std::string& password,
                  const std::string& again, std::string& shown) {
    // The first word is the program's own path, as argv[0] is by custom. argvText owns the
    // characters that argv points to, so it must not change once the pointers are taken.
    std::vector<std::string> argvText{VALDEX_CENTRAL_PATH};
    argvText.insert(argvText.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : argvText)
        argv.push_back(word.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty makes a new terminal and gives it to the child as its standard input, output and
    // error. Everything that needs memory was built before, so the child has only execv to call,
    // and _exit with 127 if that fails.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(VALDEX_CENTRAL_PATH, argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    // Each answer is typed only after its prompt has come, as one sent earlier could reach the
    // terminal while it still echoes. The chain stops at the first step that fails.
    const bool answered = ReadUntil(terminal, "Password: ", shown) && Answer(terminal, password) &&
                          ReadUntil(terminal, "Again: ", shown) && Answer(terminal, again);
    EXPECT_TRUE(answered) << shown;
    // Reads on until the program closes the terminal. This collects its last message and keeps the
    // program from blocking on output that nobody reads, before waitpid waits for its end.
    EXPECT_TRUE(ReadUntil(terminal, "", shown)) << shown;
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The central schema, and two stores: "North", which forwarded an hour ago, and "Quiet \"Shop\"",
// which has been silent for three days.
void PrepareChain(const PostgresServer& postgres) {
    valdex::CentralAddress address;
    // ASSERT_TRUE leaves the function with a plain return, which is why this helper returns void.
    ASSERT_TRUE(valdex::ReadCentralUri(postgres.uri(), address).ok);
    valdex::CentralSession session(address, {std::chrono::steady_clock::now() + 60s, 60s});
    ASSERT_TRUE(session.open().ok);
    // Creates the tables, so it has to come before the INSERT below.
    const valdex::ArchiveResult prepared = valdex::PrepareCentralSchema(session);
    ASSERT_TRUE(prepared.ok) << prepared.reason;
    std::string output;
    // The times are relative to now() because the program under test works with the real clock.
    // The quotes in the second name make every output that carries it show its escaping: the JSON,
    // the metric labels and the account list.
    ASSERT_TRUE(postgres.query("INSERT INTO valdex_stores(store, time_zone, last_forward_at)"
                               " VALUES('North', 'UTC', now() - interval '1 hour'),"
                               " ('Quiet \"Shop\"', 'UTC', now() - interval '3 days')",
                               output))
        << output;
}

// The file names port 1 and the command line the free port that is polled, so no answer would come
// if the file's port were used. The refresh of one second keeps the wait for fresh health short.
TEST_F(CentralProgramTest, ServesTheHealthOfTheDatabaseUntilSigterm) {
    PostgresServer postgres;
    ASSERT_TRUE(postgres.ok()) << postgres.error();
    PrepareChain(postgres);
    const int port = FreeLocalPort();
    // The command line's port wins over the file's.
    WriteTextFile(path("central.conf"),
                  "# test\ndatabase = " + postgres.uri() + "\nport = 1\nrefresh_seconds = 1\n");
    ChildProcess child(VALDEX_CENTRAL_PATH,
                       {"--config", path("central.conf"), "serve", "--port", std::to_string(port)},
                       m_dir.path(), path("out.txt"), path("err.txt"));
    ASSERT_TRUE(child.started());

    // Answers that do not yet report the database as up are passed over, so the checks below look
    // at health read from the database.
    const std::string health = getUntil(port, "/api/health", [](const std::string& response) {
        return Contains(response, "\"database_up\": true");
    });
    EXPECT_EQ(StatusOf(health), 200) << health << ReadTextFile(path("err.txt"));
    EXPECT_TRUE(Contains(health, "Content-Type: application/json\r\n")) << health;
    // In JSON the quotes of the name are escaped; unescaped in C++, the text looked for is
    // "store": "Quiet \"Shop\"".
    EXPECT_TRUE(Contains(health, "\"store\": \"Quiet \\\"Shop\\\"\"")) << health;
    EXPECT_TRUE(Contains(health, "\"rules\": [\"silent_store\"]")) << health;

    const std::string metrics = getUntil(
        port, "/metrics", [](const std::string& response) { return StatusOf(response) == 200; });
    EXPECT_TRUE(Contains(metrics, "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    // The line ends on both sides pin a whole line: a value such as 10, or the name inside a
    // comment line, would not match.
    EXPECT_TRUE(Contains(metrics, "\nvaldex_central_database_up 1\n")) << metrics;
    // The rule belongs to the store as a whole, so the unit label is there but empty.
    EXPECT_TRUE(Contains(metrics, "\nvaldex_rule_firing{store=\"Quiet \\\"Shop\\\"\",unit=\"\","
                                  "rule=\"silent_store\"} 1\n"))
        << metrics;
    // A rule that does not fire has no line at all, rather than one with the value 0.
    EXPECT_FALSE(Contains(metrics, "valdex_rule_firing{store=\"North\"")) << metrics;
    // The check accepts the first response, whatever it is. One try is enough because the server
    // has already answered above.
    EXPECT_EQ(StatusOf(getUntil(port, "/nothing", [](const std::string&) { return true; })), 404);

    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.waitForExit(5000, status));
    // An exit with status 0 shows that the program handled the signal itself: a SIGTERM left to
    // its default action would end the process by the signal, and WIFEXITED would be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A real Prometheus scrapes the server with the alert rules the package installs, and finds the
// silent store's alert active: pending, as its rule wants an hour before it fires.
TEST_F(CentralProgramTest, PrometheusSeesTheSilentStoresAlert) {
    PostgresServer postgres;
    ASSERT_TRUE(postgres.ok()) << postgres.error();
    PrepareChain(postgres);
    const int port = FreeLocalPort();
    // Here the port comes from the config file, as serve gets no --port, so the scrape also
    // depends on the file's value being used.
    WriteTextFile(path("central.conf"), "database = " + postgres.uri() + "\nport = " +
                                            std::to_string(port) + "\nrefresh_seconds = 1\n");
    ChildProcess child(VALDEX_CENTRAL_PATH, {"--config", path("central.conf"), "serve"},
                       m_dir.path(), path("out.txt"), path("err.txt"));
    ASSERT_TRUE(child.started());
    PrometheusServer prometheus("127.0.0.1:" + std::to_string(port), VALDEX_RULES_PATH);
    ASSERT_TRUE(prometheus.ok()) << prometheus.error();

    // The alert appears only after Prometheus has both scraped the server and evaluated the rules,
    // so this polls Prometheus and not valdex-central.
    const std::string alerts =
        getUntil(prometheus.port(), "/api/v1/alerts", [](const std::string& response) {
            return Contains(response, "\"alertname\":\"ValdexSilentStore\"");
        });
    EXPECT_TRUE(Contains(alerts, "\"alertname\":\"ValdexSilentStore\""))
        << alerts << prometheus.logTail();
    // Prometheus writes its JSON without a space after the colon, unlike the program's own JSON in
    // the test above.
    EXPECT_TRUE(Contains(alerts, "\"store\":\"Quiet \\\"Shop\\\"\"")) << alerts;
    EXPECT_TRUE(Contains(alerts, "\"state\":\"pending\"")) << alerts;
    EXPECT_FALSE(Contains(alerts, "\"store\":\"North\"")) << alerts;
    // Any response will do: an alert on a scraped value means that a scrape has already succeeded,
    // so the target's health is known by now.
    const std::string targets =
        getUntil(prometheus.port(), "/api/v1/targets", [](const std::string&) { return true; });
    EXPECT_TRUE(Contains(targets, "\"health\":\"up\"")) << targets;

    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.waitForExit(5000, status));
}

// Head office closes a day and gives a weekday its own hours with one command, and sees them;
// a store the database does not know is refused with the reason.
TEST_F(CentralProgramTest, TheCalendarCommandsChangeAndShowAStore) {
    PostgresServer postgres;
    ASSERT_TRUE(postgres.ok()) << postgres.error();
    PrepareChain(postgres);
    // This address leads to no usable database, so the commands below work only if --database wins
    // over the file.
    WriteTextFile(path("central.conf"), "database = postgresql://nobody@/nowhere\n");
    const std::vector<std::string> config = {"--config", path("central.conf")};
    // Puts the config option before the command and the database option after the command's own
    // words, so both places are used in each run.
    auto words = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = config;
        all.insert(all.end(), tail.begin(), tail.end());
        all.insert(all.end(), {"--database", postgres.uri()});
        return all;
    };
    std::string errors;
    EXPECT_EQ(runToEnd(words({"calendar", "set", "North", "--closed", "2026-12-25", "--reason",
                              "Christmas", "--hours", "sun=closed"}),
                       errors),
              0)
        << errors;
    EXPECT_EQ(runToEnd(words({"calendar", "show", "North"}), errors), 0) << errors;
    // out.txt now holds the output of show, the latest run, and no longer that of set.
    const std::string shown = ReadTextFile(path("out.txt"));
    EXPECT_TRUE(Contains(shown, "closed 2026-12-25: Christmas")) << shown;
    EXPECT_TRUE(Contains(shown, "sun closed")) << shown;
    std::string rows;
    ASSERT_TRUE(postgres.query("SELECT store, date, reason FROM valdex_closed_days", rows));
    // The whole output is compared, so there must be exactly one row: the Sunday closing is shown
    // as opening hours and adds no closed date.
    EXPECT_EQ(rows, "North|2026-12-25|Christmas");

    EXPECT_EQ(runToEnd(words({"calendar", "show", "Nowhere"}), errors), 1);
    EXPECT_TRUE(Contains(errors, "no store named")) << errors;
}

// Head office adds portal accounts with the password piped in, lists them, changes a password
// and removes an account; a name already taken and a short password are refused.
TEST_F(CentralProgramTest, TheUserCommandsKeepTheAccountsWithThePasswordFromStandardInput) {
    PostgresServer postgres;
    ASSERT_TRUE(postgres.ok()) << postgres.error();
    PrepareChain(postgres);
    WriteTextFile(path("central.conf"), "database = " + postgres.uri() + "\n");
    auto words = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = {"--config", path("central.conf"), "user"};
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // The name goes into the SQL text as it is, so it must not contain a single quote.
    const auto hashOf = [&](const std::string& name) {
        std::string hash;
        EXPECT_TRUE(postgres.query(
            "SELECT password_hash FROM valdex_portal_users WHERE name = '" + name + "'", hash));
        return hash;
    };
    std::string errors;
    // The stores are given with North last, while the list below shows North first, so the
    // expected output does not follow the order of the options.
    EXPECT_EQ(runToEnd(words({"add", "anna", "--role", "store", "--store", "Quiet \"Shop\"",
                              "--store", "North"}),
                       errors, "door-portal-2026\n"),
              0)
        << errors;
    EXPECT_EQ(ReadTextFile(path("out.txt")), "the account \"anna\" is added\n");
    // The input ends without a newline, and what was read up to there still counts as the
    // password.
    EXPECT_EQ(
        runToEnd(words({"add", "boss", "--role", "head-office"}), errors, "no newline at the end"),
        0)
        << errors;
    EXPECT_EQ(runToEnd(words({"list"}), errors), 0) << errors;
    // Tabs separate the columns. A store account is followed by its stores, one a column, and a
    // head-office account has none.
    EXPECT_EQ(ReadTextFile(path("out.txt")),
              "anna\tstore\tNorth\tQuiet \"Shop\"\nboss\thead-office\n");
    // The hashes are checked against the passwords without a line end, which shows that the
    // newline piped in for anna did not become part of hers.
    EXPECT_TRUE(valdex::PasswordMatches("door-portal-2026", hashOf("anna")));
    EXPECT_TRUE(valdex::PasswordMatches("no newline at the end", hashOf("boss")));

    // Status 1 stands for a command that was understood but refused; wrong words on the command
    // line give 2, as the table at the end shows.
    EXPECT_EQ(
        runToEnd(words({"add", "anna", "--role", "head-office"}), errors, "another-password\n"), 1);
    EXPECT_TRUE(Contains(errors, "valdex-central: ")) << errors;
    EXPECT_TRUE(Contains(errors, "cannot add the account \"anna\": an account of that name exists"))
        << errors;
    // "too-short" has 9 characters, one fewer than the 10 required, so it tests the limit itself.
    EXPECT_EQ(runToEnd(words({"passwd", "anna"}), errors, "too-short\n"), 1);
    EXPECT_TRUE(Contains(errors, "valdex-central: the password is shorter than 10 characters"))
        << errors;
    // No input at all has a reason of its own and is not reported as a password that is too short.
    EXPECT_EQ(runToEnd(words({"passwd", "anna"}), errors, ""), 1);
    EXPECT_TRUE(Contains(errors, "valdex-central: standard input: no password given")) << errors;

    // Only the first line is the password; the line after it is neither added to it nor refused.
    EXPECT_EQ(runToEnd(words({"passwd", "anna"}), errors, "a-better-password\nignored\n"), 0)
        << errors;
    EXPECT_TRUE(valdex::PasswordMatches("a-better-password", hashOf("anna")));
    EXPECT_EQ(runToEnd(words({"remove", "boss"}), errors), 0) << errors;
    EXPECT_EQ(runToEnd(words({"list"}), errors), 0) << errors;
    // anna still has her role and both stores, so changing the password left the rest of the
    // account alone.
    EXPECT_EQ(ReadTextFile(path("out.txt")), "anna\tstore\tNorth\tQuiet \"Shop\"\n");
}

// On a terminal the password is asked twice and never shown; two different answers are refused.
TEST_F(CentralProgramTest, OnATerminalThePasswordIsAskedTwiceWithoutEcho) {
    PostgresServer postgres;
    ASSERT_TRUE(postgres.ok()) << postgres.error();
    PrepareChain(postgres);
    WriteTextFile(path("central.conf"), "database = " + postgres.uri() + "\n");
    // The same words serve both runs. The first must leave no account behind, or the second would
    // be refused because the name is taken.
    const std::vector<std::string> add = {"--config", path("central.conf"), "user", "add", "anna",
                                          "--role",   "head-office"};
    std::string shown;
    EXPECT_EQ(RunOnTerminal(add, "typed-secret-1", "typed-secret-2", shown), 1) << shown;
    EXPECT_TRUE(Contains(shown, "valdex-central: standard input: the two passwords differ"))
        << shown;
    // RunOnTerminal adds to shown, so without this the checks below would also see the first run's
    // text.
    shown.clear();
    EXPECT_EQ(RunOnTerminal(add, "typed-secret-1", "typed-secret-1", shown), 0) << shown;
    // The terminal turns each newline into a carriage return and a newline. Nothing stands between
    // a prompt and its line end, where an echoed password would appear.
    EXPECT_TRUE(Contains(shown, "Password: \r\nAgain: \r\nthe account \"anna\" is added")) << shown;
    EXPECT_FALSE(Contains(shown, "typed-secret")) << shown;
    std::string hash;
    // There is no WHERE, so the one hash that comes back must be from the accepted run.
    ASSERT_TRUE(postgres.query("SELECT password_hash FROM valdex_portal_users", hash));
    EXPECT_TRUE(valdex::PasswordMatches("typed-secret-1", hash));
}

// Points the program at a local port where nothing listens, and expects serve to stay up and
// answer requests all the same.
TEST_F(CentralProgramTest, ADatabaseAwayIsServedAsDownAndSaidOnce) {
    const int port = FreeLocalPort();
    WriteTextFile(path("central.conf"),
                  "database = postgresql://valdex@127.0.0.1:" + std::to_string(FreeLocalPort()) +
                      "/counts\nport = " + std::to_string(port) + "\nrefresh_seconds = 1\n");
    ChildProcess child(VALDEX_CENTRAL_PATH, {"--config", path("central.conf"), "serve"},
                       m_dir.path(), path("out.txt"), path("err.txt"));
    ASSERT_TRUE(child.started());
    // Waits for a refresh that has been timed at less than a second, such as 0.01. A value written
    // as a bare 0 would not match, because of the point.
    const std::string metrics = getUntil(port, "/metrics", [](const std::string& response) {
        return Contains(response, "valdex_central_health_refresh_seconds 0.");
    });
    EXPECT_TRUE(Contains(metrics, "\nvaldex_central_database_up 0\n")) << metrics;
    // Refreshes go on every second; the same reason is not repeated.
    std::this_thread::sleep_for(2500ms);
    // With a refresh every second, the 2.5 s before this leave room for about two more failures
    // that could have repeated the message. SIGINT has to end the program as cleanly as SIGTERM
    // does.
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(child.waitForExit(5000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string errors = ReadTextFile(path("err.txt"));
    // The second search starts one character after the first find. If the text is missing, first +
    // 1 wraps round to 0 and the second check passes, so it is the first check that reports the
    // absence.
    const auto first = errors.find("cannot connect");
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find("cannot connect", first + 1), std::string::npos) << errors;
}

// One run that must fail: status 2 is for a command line that cannot be used, status 1 for a
// failure met while carrying it out.
struct ExitCase {
    // Becomes part of the gtest name, so it may hold only letters and digits and must differ from
    // row to row.
    const char* name;
    std::vector<std::string> words; // "CONF" stands for the test's config file
    // An empty string is not the same as nullptr: it makes a file that exists and sets nothing.
    const char* config;             // nullptr: no file
    int status;
    // Only a part of the standard error, so a row need not repeat the work directory's path.
    const char* said;
};

// The base already is a gtest fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second testing::Test.
class CentralExitTest : public CentralProgramTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(CentralExitTest, EndsWithItsStatusAndReason) {
    const ExitCase& row = GetParam();
    if (row.config != nullptr)
        WriteTextFile(path("central.conf"), row.config);
    // The work directory is known only once the test runs, so the table cannot hold the file's
    // path. Only a word that is exactly "CONF" is replaced.
    std::vector<std::string> words;
    for (const std::string& word : row.words)
        words.push_back(word == "CONF" ? path("central.conf") : word);
    std::string errors;
    EXPECT_EQ(runToEnd(words, errors), row.status) << errors;
    EXPECT_TRUE(Contains(errors, row.said)) << errors;
}

// UnknownOption and UserAddWithoutRole have an empty config file and still expect status 2, so
// wrong words must be reported before the missing database. BadConfigLine has its fault on the
// second line, which the reason must name as central.conf:2.
INSTANTIATE_TEST_SUITE_P(
    Runs, CentralExitTest,
    testing::Values(ExitCase{"NoCommand", {}, nullptr, 2, "usage: valdex-central"},
                    ExitCase{"UnknownOption",
                             {"--config", "CONF", "serve", "--verbose"},
                             "",
                             2,
                             "serve: unknown word '--verbose'"},
                    ExitCase{"NoConfigFile",
                             {"--config", "CONF", "serve"},
                             nullptr,
                             1,
                             "central.conf: No such file or directory"},
                    ExitCase{"BadConfigLine",
                             {"--config", "CONF", "serve"},
                             "port = 80\nhost = x\n",
                             1,
                             "central.conf:2: unknown key 'host'"},
                    ExitCase{"NoDatabase",
                             {"--config", "CONF", "serve"},
                             "port = 9741\n",
                             1,
                             "no database (database = URI)"},
                    ExitCase{"ListenNotAnAddress",
                             {"--config", "CONF", "serve", "--listen", "localhost"},
                             "database = postgresql://valdex@/counts\n",
                             1,
                             "listen: not an IP address: 'localhost'"},
                    ExitCase{"UserAddWithoutRole",
                             {"--config", "CONF", "user", "add", "anna"},
                             "",
                             2,
                             "user add needs --role head-office or --role store"},
                    ExitCase{"UserListWithoutDatabase",
                             {"--config", "CONF", "user", "list"},
                             "",
                             1,
                             "no database (database = URI, or --database URI)"},
                    ExitCase{"CalendarWithoutDatabase",
                             {"--config", "CONF", "calendar", "show", "Shop 1"},
                             "",
                             1,
                             "no database (database = URI, or --database URI)"}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

} // namespace
