/*
 * Runs a private PostgreSQL server for tests, with its data, log and socket in one temporary
 * folder. The constructor does all the work in order: choose an account, find the programs, make
 * the folder, create the cluster, start the server, create roles and database. The first step that
 * fails leaves its reason in m_error and ends the sequence. stop() and start() can then be used in
 * turn on the same data, and the destructor stops the server and removes the folder.
 */
#include "postgres_server.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace valdex::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramsRoot = "/usr/lib/postgresql";
constexpr auto kReadyTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool IsProgram(const fs::path& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// The bin folder of the newest installed server version that has initdb, postgres and psql.
bool FindPrograms(std::string& bin) {
    int newest = -1;
    std::error_code error;
    // With the error argument a missing root folder gives an empty loop instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(kProgramsRoot, error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long version = std::strtol(name.c_str(), &end, 10);
        const fs::path folder = entry.path() / "bin";
        // Takes only names that are whole numbers, so "16beta" is passed over. Versions compare as
        // numbers, which puts 9 below 16, and a version lacking one of the programs does not hide
        // an older complete one.
        if (end == name.c_str() || *end != '\0' || version <= newest ||
            !IsProgram(folder / "initdb") || !IsProgram(folder / "postgres") ||
            !IsProgram(folder / "psql"))
            continue;
        newest = static_cast<int>(version);
        bin = folder.string();
    }
    return newest >= 0;
}

// Keeps the last 2000 bytes, where a failed start leaves its reason. A file that cannot be opened
// gives an empty string.
std::string FileTail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    constexpr std::size_t kTail = 2000;
    return all.size() > kTail ? all.substr(all.size() - kTail) : all;
}

bool AppendText(const std::string& path, const std::string& text, bool truncate) {
    std::ofstream out(path, truncate ? std::ios::trunc : std::ios::app);
    out << text;
    // Flushed here so that a failed write shows in the result; the destructor would drop the
    // error.
    return static_cast<bool>(out.flush());
}

// The postmaster writes "ready" as the eighth line of its pid file once it takes connections.
bool PidFileSaysReady(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A missing file or one with fewer than eight lines means that the server is still starting.
    for (int number = 1; number <= 8 && std::getline(in, line); ++number) {
        if (number == 8)
            return line.starts_with("ready");
    }
    return false;
}

} // namespace

PostgresServer::PostgresServer(Durability durability) {
    std::string reason;
    if (!UnprivilegedAccount(m_account, reason)) {
        fail(reason);
        return;
    }
    if (!FindPrograms(m_bin)) {
        fail(std::string("the PostgreSQL server programs (initdb, postgres, psql) are missing "
                         "under ") +
             kProgramsRoot + "/<version>/bin: install the package postgresql");
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "valdex-pg-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X characters, so the pattern must be a modifiable
    // string and holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a temporary folder for PostgreSQL");
        return;
    }
    // Set only once the folder exists, because the destructor deletes whatever is named here.
    m_folder = pattern;
    // mkdtemp() gives access to the owner alone, so a server under another account could not enter
    // the folder without this.
    if (m_account.switchUser && ::chown(m_folder.c_str(), m_account.uid, m_account.gid) != 0) {
        fail("cannot hand " + m_folder + " to the server's user");
        return;
    }
    if (createCluster(durability) && start())
        createRoles();
}

PostgresServer::~PostgresServer() {
    // The server must be gone before its files are removed, or it could still be writing among
    // them.
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

// Keeps the first reason, since later failures tend to follow from it. It returns false so that a
// step can report and leave in one statement.
bool PostgresServer::fail(const std::string& reason) {
    if (m_error.empty())
        m_error = "private PostgreSQL server: " + reason;
    return false;
}

// The settings go at the end of postgresql.conf, where a later value overrides an earlier one.
// pg_hba.conf is replaced instead, because there the first matching line decides: the password
// role's line must come before the one that trusts everybody, or its password would never be asked
// for. Durable turns fsync on and allows 400 connections; otherwise fsync is off and 60 are
// allowed.
bool PostgresServer::createCluster(Durability durability) {
    const std::string data = m_folder + "/data";
    std::string output;
    if (!RunProgram(m_account,
                    {m_bin + "/initdb", "-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8",
                     "--locale=C", "--no-sync", "--no-instructions"},
                    output))
        return fail("initdb failed: " + output);
    // Only the socket in our own folder, so servers of parallel tests never meet.
    const bool configured =
        AppendText(
            data + "/postgresql.conf",
            "\nlisten_addresses = ''\nunix_socket_directories = '" + m_folder +
                "'\nmax_connections = " + (durability == Durability::Durable ? "400" : "60") +
                "\nfsync = " + (durability == Durability::Durable ? "on" : "off") + "\n",
            false) &&
        AppendText(data + "/pg_hba.conf",
                   std::string("local all ") + kPasswordRole +
                       " scram-sha-256\nlocal all all trust\n",
                   true);
    return configured || fail("cannot write the configuration into " + data);
}

bool PostgresServer::start() {
    // A second call while the server runs changes nothing. After stop() the pid is -1, so the same
    // cluster is started again.
    if (m_pid > 0)
        return true;
    m_pid = StartProgram(m_account, {m_bin + "/postgres", "-D", m_folder + "/data"},
                         m_folder + "/server.log");
    if (m_pid < 0)
        return fail("cannot start postgres");
    return waitUntilReady();
}

bool PostgresServer::waitUntilReady() {
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    const std::string pidFile = m_folder + "/data/postmaster.pid";
    while (!PidFileSaysReady(pidFile)) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid() has already collected the process, so its number may be reused; stop()
            // must not send a signal to it.
            m_pid = -1;
            return fail("postgres ended at start: " + FileTail(m_folder + "/server.log"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Stopped before the log is read, so the tail also holds the server's last lines.
            stop();
            return fail("postgres was not ready within 30 s: " +
                        FileTail(m_folder + "/server.log"));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool PostgresServer::stop() {
    if (m_pid <= 0)
        return true;
    // SIGQUIT is the immediate shutdown: no checkpoint, the next start recovers from the WAL.
    ::kill(m_pid, SIGQUIT);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    // Collects the child as well as checking on it. After 10 seconds SIGKILL follows, which a
    // process cannot ignore, so the wait after it may block.
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    m_pid = -1;
    return true;
}

bool PostgresServer::createRoles() {
    std::string output;
    // Each statement has its own -c because CREATE DATABASE cannot run inside a transaction block,
    // which several statements in one string would form. The order matters too: the first role
    // must exist before another can join it or a database can belong to it. ON_ERROR_STOP makes
    // psql report a failed statement through its exit status.
    const bool created = RunProgram(
        m_account,
        {m_bin + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", m_folder, "-U", "postgres",
         "-d", "postgres", "-c", std::string("CREATE ROLE ") + kRole + " LOGIN", "-c",
         std::string("CREATE ROLE ") + kPasswordRole + " LOGIN PASSWORD '" + kPassword +
             "' IN ROLE " + kRole,
         "-c", std::string("CREATE DATABASE ") + kDatabase + " OWNER " + kRole},
        output);
    return created || fail("cannot create the roles: " + output);
}

// The host part is empty and the host parameter names the folder of the socket, as the server
// listens on no TCP address. The role goes in as given, without percent-encoding.
std::string PostgresServer::uri(const std::string& role) const {
    return "postgresql://" + role + "@/" + kDatabase + "?host=" + m_folder;
}

// Runs as the postgres superuser, whatever roles the test uses. Rows come without headings or
// padding, their fields split by "|": SELECT 1, 2 gives "1|2". Only the final line end is removed,
// so several rows stay on separate lines.
bool PostgresServer::query(const std::string& sql, std::string& output) const {
    const bool ran =
        RunProgram(m_account,
                   {m_bin + "/psql", "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1",
                    "-h", m_folder, "-U", "postgres", "-d", kDatabase, "-c", sql},
                   output);
    if (ran && output.ends_with('\n'))
        output.pop_back();
    return ran;
}

} // namespace valdex::test
