#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace valdex::test {

// A listener on 127.0.0.1 that behaves as a PostgreSQL server up to the log-in and then never
// answers again: it declines encryption, accepts the start-up message without a password, says it
// is ready for a query, and from then on reads nothing and sends nothing. The connections stay
// open until the object goes, so a client sees a live but silent server.
class SilentPostgres final {
  public:
    SilentPostgres();
    ~SilentPostgres();
    SilentPostgres(const SilentPostgres&) = delete;
    SilentPostgres& operator=(const SilentPostgres&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // "postgresql://valdex@127.0.0.1:PORT/valdex"
    std::string uri() const;
    // Clients that got as far as "ready for a query".
    int loggedIn() const { return m_loggedIn.load(); }

  private:
    void serve();
    bool logIn(int connection);

    int m_listener = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    int m_port = 0;
    std::string m_error;
    std::atomic<int> m_loggedIn{0};
    std::thread m_thread;
};

} // namespace valdex::test
