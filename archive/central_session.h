#pragma once

#include "central_uri.h"
#include "count_archive.h"
#include "platform/socket_wait.h"

#include <chrono>
#include <string>
#include <vector>

struct pg_conn;

namespace valdex {

// When a talk with the central database must end whatever the server does: at the deadline, or
// as soon as stopFd (when not -1) is readable.
struct SessionLimits {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::seconds allowed{0}; // the time from the start to the deadline, for reasons
    int stopFd = -1;
    // The server ends any statement that runs longer, so a slow query holds no more than this.
    std::chrono::seconds statementTimeout{30};
};

// One row of a result, each value as PostgreSQL's text ("t"/"f" for booleans); NULL reads "".
using SqlRow = std::vector<std::string>;

// One connection to the central database through libpq's non-blocking calls, so that no wait
// outlasts its limits: a server that takes the connection and then never answers is left at
// the deadline, the open transaction dies with the connection and nothing is committed. After
// that every call fails at once with the same reason.
class CentralSession final {
  public:
    CentralSession(const CentralAddress& address, SessionLimits limits);
    ~CentralSession();
    CentralSession(const CentralSession&) = delete;
    CentralSession& operator=(const CentralSession&) = delete;

    // Logs in within the address's connect_timeout, then limits every statement's time on the
    // server as well.
    ArchiveResult open();

    // Runs one statement with its values bound as text ($1, $2, ...); rows, when given, gets
    // the rows of its result. A failure's reason is the server's words on one line, or why
    // the wait ended; the caller says what was being done.
    ArchiveResult run(const char* sql, const std::vector<std::string>& values = {},
                      std::vector<SqlRow>* rows = nullptr);

    // "central archive user@host/database", which starts every reason.
    const std::string& where() const { return m_where; }

    // Whether the connection is open and has not failed, so that a session kept between
    // requests may serve the next one.
    bool usable() const { return m_connection != nullptr; }
    // The deadline and stop of the next statements, for a session kept between requests; the
    // statement time-out set by open() stays.
    void renewLimits(SessionLimits limits) { m_limits = limits; }

  private:
    ArchiveResult connect(std::chrono::steady_clock::time_point loginDeadline);
    ArchiveResult send(const char* sql, const std::vector<std::string>& values);
    ArchiveResult receive(std::vector<SqlRow>* rows);
    // Waits as libpq asks; a wait ended by the limits closes the connection for good.
    ArchiveResult wait(SocketReady ready, std::chrono::steady_clock::time_point deadline);
    std::string deadlineReason() const;
    // Closes the connection for good: every later call fails with this reason.
    ArchiveResult broken(std::string reason);

    CentralAddress m_address;
    SessionLimits m_limits;
    std::string m_where;
    pg_conn* m_connection = nullptr;
    std::string m_brokenReason;
};

} // namespace valdex
