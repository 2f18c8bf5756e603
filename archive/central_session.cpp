#include "central_session.h"

#include <QString>
#include <charconv>
#include <libpq-fe.h>
#include <utility>

namespace valdex {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Probes after 10 s of silence, 3 of them 5 s apart; sent data unacknowledged for 30 s ends the
// connection. These end the wait for a server that vanished from the network before the
// deadline does; Unix sockets ignore them.
constexpr std::pair<const char*, const char*> kDeadPeerLimits[] = {
    {"keepalives", "1"},       {"keepalives_idle", "10"},     {"keepalives_interval", "5"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"},
};

// libpq's words on one line.
std::string OneLine(const char* text) {
    return QString::fromUtf8(text).simplified().toStdString();
}

// The seconds of connect_timeout the address gives; 0 or none: no limit of its own.
long ConnectTimeout(const CentralAddress& address) {
    long seconds = 0;
    for (const auto& [name, value] : address.options) {
        if (name == "connect_timeout")
            std::from_chars(value.data(), value.data() + value.size(), seconds);
    }
    return seconds;
}

// The connection's keywords and values as libpq takes them: two arrays ending in nullptr.
// dbname is taken as a name only (expand_dbname 0): libpq would otherwise read a value with '='
// as a whole connection string.
class ConnectionParameters final {
  public:
    explicit ConnectionParameters(const CentralAddress& address) {
        add("host", address.host);
        if (address.port != -1)
            add("port", std::to_string(address.port));
        add("dbname", address.database);
        add("user", address.user);
        for (const auto& [name, value] : kDeadPeerLimits)
            add(name, value);
        for (const auto& [name, value] : address.options)
            add(name, value);
        add("fallback_application_name", "valdex4");
        add("client_encoding", "UTF8");
        for (const auto& [key, value] : m_texts) {
            m_keys.push_back(key.c_str());
            m_values.push_back(value.c_str());
        }
        m_keys.push_back(nullptr);
        m_values.push_back(nullptr);
    }

    const char* const* keys() const { return m_keys.data(); }
    const char* const* values() const { return m_values.data(); }

  private:
    // An empty value is left to libpq's default.
    void add(std::string key, std::string value) {
        if (!value.empty())
            m_texts.emplace_back(std::move(key), std::move(value));
    }

    std::vector<std::pair<std::string, std::string>> m_texts;
    std::vector<const char*> m_keys;
    std::vector<const char*> m_values;
};

// The reason a result failed: the server's message, else libpq's.
std::string ResultError(const PGresult* result, const PGconn* connection) {
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return OneLine(primary != nullptr ? primary : PQerrorMessage(connection));
}

} // namespace

CentralSession::CentralSession(const CentralAddress& address, SessionLimits limits)
    : m_address(address), m_limits(limits), m_where("central archive " + DescribeCentral(address)) {
}

CentralSession::~CentralSession() {
    // Closing the connection ends on the server whatever it had not committed.
    if (m_connection != nullptr)
        PQfinish(m_connection);
}

ArchiveResult CentralSession::open() {
    const long seconds = ConnectTimeout(m_address);
    SteadyClock::time_point loginDeadline = m_limits.deadline;
    if (seconds > 0)
        loginDeadline = std::min(loginDeadline, SteadyClock::now() + std::chrono::seconds(seconds));
    ArchiveResult result = connect(loginDeadline);
    if (!result.ok)
        return {false, "cannot connect: " + result.reason};
    // A hung server holds a statement no longer than the limit.
    result = run("SELECT set_config('statement_timeout', $1, false)",
                 {std::to_string(m_limits.statementTimeout.count()) + "s"});
    if (!result.ok)
        return {false, "cannot limit the statement time: " + result.reason};
    return {};
}

ArchiveResult CentralSession::connect(SteadyClock::time_point loginDeadline) {
    const ConnectionParameters parameters(m_address);
    m_connection = PQconnectStartParams(parameters.keys(), parameters.values(), 0);
    if (m_connection == nullptr)
        return broken("out of memory");
    if (PQstatus(m_connection) == CONNECTION_BAD)
        return broken(OneLine(PQerrorMessage(m_connection)));
    // libpq's loop: wait as the last poll asked, writing first.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            return broken(OneLine(PQerrorMessage(m_connection)));
        ArchiveResult waited =
            wait(status == PGRES_POLLING_READING ? SocketReady::Read : SocketReady::Write,
                 loginDeadline);
        if (!waited.ok)
            return waited;
        status = PQconnectPoll(m_connection);
    }
    // Large batches then go out as the server takes them, never blocking in a write.
    if (PQsetnonblocking(m_connection, 1) != 0)
        return broken(OneLine(PQerrorMessage(m_connection)));
    return {};
}

ArchiveResult CentralSession::run(const char* sql, const std::vector<std::string>& values,
                                  std::vector<SqlRow>* rows) {
    if (!m_brokenReason.empty())
        return {false, m_brokenReason};
    if (m_connection == nullptr)
        return {false, "is not connected"};
    // A server that answers every statement at once still stops at the deadline.
    if (SteadyClock::now() >= m_limits.deadline)
        return broken(deadlineReason());
    if (rows != nullptr)
        rows->clear();
    const ArchiveResult sent = send(sql, values);
    return sent.ok ? receive(rows) : sent;
}

ArchiveResult CentralSession::send(const char* sql, const std::vector<std::string>& values) {
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values)
        texts.push_back(value.c_str());
    if (PQsendQueryParams(m_connection, sql, static_cast<int>(texts.size()), nullptr, texts.data(),
                          nullptr, nullptr, 0) == 0)
        return {false, OneLine(PQerrorMessage(m_connection))};
    // What did not fit into the socket goes as it drains; the server's answers are taken
    // meanwhile so that it never waits on us while we wait on it.
    for (;;) {
        const int flushed = PQflush(m_connection);
        if (flushed == 0)
            return {};
        if (flushed < 0)
            return broken(OneLine(PQerrorMessage(m_connection)));
        ArchiveResult waited = wait(SocketReady::ReadOrWrite, m_limits.deadline);
        if (!waited.ok)
            return waited;
        if (PQconsumeInput(m_connection) == 0)
            return broken(OneLine(PQerrorMessage(m_connection)));
    }
}

// Takes every result of the statement; the first failure is the reason.
ArchiveResult CentralSession::receive(std::vector<SqlRow>* rows) {
    ArchiveResult outcome;
    for (;;) {
        while (PQisBusy(m_connection) != 0) {
            ArchiveResult waited = wait(SocketReady::Read, m_limits.deadline);
            if (!waited.ok)
                return waited;
            if (PQconsumeInput(m_connection) == 0)
                return broken(OneLine(PQerrorMessage(m_connection)));
        }
        PGresult* result = PQgetResult(m_connection);
        if (result == nullptr)
            return outcome;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && outcome.ok)
            outcome = {false, ResultError(result, m_connection)};
        if (status == PGRES_TUPLES_OK && rows != nullptr) {
            for (int row = 0; row < PQntuples(result); ++row) {
                SqlRow& values = rows->emplace_back();
                for (int column = 0; column < PQnfields(result); ++column)
                    values.emplace_back(PQgetvalue(result, row, column));
            }
        }
        PQclear(result);
    }
}

ArchiveResult CentralSession::wait(SocketReady ready, SteadyClock::time_point deadline) {
    const int socket = PQsocket(m_connection);
    if (socket < 0)
        return broken(OneLine(PQerrorMessage(m_connection)));
    switch (WaitForSocket(socket, ready, deadline, m_limits.stopFd)) {
    case SocketWait::Ready:
        return {};
    case SocketWait::TimedOut:
        return broken(deadline == m_limits.deadline
                          ? deadlineReason()
                          : "no answer within the connect_timeout of " +
                                std::to_string(ConnectTimeout(m_address)) + " s");
    case SocketWait::Stopped:
        return broken("stopped by a close request");
    case SocketWait::Failed:
        break;
    }
    return broken("cannot wait for the server's answer");
}

std::string CentralSession::deadlineReason() const {
    return "the forwarding's time limit of " + std::to_string(m_limits.allowed.count()) +
           " s is up";
}

ArchiveResult CentralSession::broken(std::string reason) {
    if (m_connection != nullptr)
        PQfinish(m_connection);
    m_connection = nullptr;
    m_brokenReason = std::move(reason);
    return {false, m_brokenReason};
}

} // namespace valdex
