#pragma once

#include "chain_health.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace valdex {

// Keeps the newest health of the chain for the server's requests, which take it at once and
// never wait on the database: a thread of its own reads it with the function given, right at
// the start and then every interval. A read that did not reach the database (databaseUp false)
// keeps the stores of the last good one, so the health's age shows how stale they are; its
// time taken and databaseUp are served all the same.
class HealthService final {
  public:
    using Reader = std::function<ChainHealth()>;

    // Until the first read is done, the health served has no stores and databaseUp false,
    // generated at startedAt.
    HealthService(Reader read, std::chrono::milliseconds interval, UnixTime startedAt);
    // Stops the thread, as stop() does.
    ~HealthService();
    HealthService(const HealthService&) = delete;
    HealthService& operator=(const HealthService&) = delete;

    void start();
    // Ends the waiting between reads at once; a read under way is waited for, so the reader
    // should end its own waits when the program is asked to close.
    void stop();

    std::shared_ptr<const ChainHealth> newest() const;

  private:
    void refreshUntilStopped();
    void publish(ChainHealth read, double seconds);

    Reader m_read;
    std::chrono::milliseconds m_interval;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::shared_ptr<const ChainHealth> m_newest;
    std::thread m_thread;
};

} // namespace valdex
