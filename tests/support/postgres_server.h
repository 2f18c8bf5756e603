#pragma once

#include "unprivileged_process.h"

#include <string>
#include <sys/types.h>

namespace valdex::test {

// A PostgreSQL server of its own for a test or a benchmark: a fresh cluster in a temporary
// folder, reachable only through a Unix socket in that folder, so any number can run at once.
// Its roles: "postgres" (superuser) and "valdex" log in without a password; kPasswordRole needs
// kPassword and may do what "valdex" may. Database "valdex" belongs to "valdex".
// The destructor stops the server at once and removes the folder, also after a failed test.
class PostgresServer final {
  public:
    static constexpr const char* kRole = "valdex";
    static constexpr const char* kPasswordRole = "valdex_pw";
    static constexpr const char* kPassword = "door-count-secret";
    static constexpr const char* kDatabase = "valdex";

    // Durable syncs every commit to disk as a production server does, for benchmarks, and takes
    // as many connections as a chain's stores open at once. Fast
    // does not, which a test's server needs no more than it needs to survive a power cut, and
    // which spares a restart after stop() the sync of the whole data folder.
    enum class Durability { Fast, Durable };

    // Creates the cluster and starts the server; ok() tells whether it runs, error() why not.
    explicit PostgresServer(Durability durability = Durability::Fast);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // Stops the server at once, as a crash would; start() brings it back on the same data.
    bool stop();
    bool start();

    // The URI that logs in as role into database "valdex" through the socket folder.
    std::string uri(const std::string& role = kRole) const;
    const std::string& socketFolder() const { return m_folder; }

    // Runs sql as the superuser in database "valdex" and gives its rows, one a line, columns
    // joined by '|'. On failure, false and psql's words in output.
    bool query(const std::string& sql, std::string& output) const;

  private:
    bool fail(const std::string& reason);
    bool createCluster(Durability durability);
    bool createRoles();
    bool waitUntilReady();

    ProgramAccount m_account;
    std::string m_bin;    // the folder of initdb, postgres and psql
    std::string m_folder; // the socket folder, holding data/ and server.log
    pid_t m_pid = -1;
    std::string m_error;
};

} // namespace valdex::test
