/*
 * Runs a refresh loop on its own thread and hands finished snapshots to callers through a shared
 * pointer. The loop calls the reader with m_mutex released, then publish swaps the new snapshot in
 * under it, so newest holds the mutex only to copy a pointer. stop sets m_stopping under the same
 * mutex and wakes the loop.
 */
#include "health_service.h"

namespace valdex {

HealthService::HealthService(Reader read, std::chrono::milliseconds interval, UnixTime startedAt)
    : m_read(std::move(read)), m_interval(interval) {
    // publish reads through m_newest without a null check, so there must be a snapshot from the
    // start.
    auto first = std::make_shared<ChainHealth>();
    first->generatedAt = startedAt;
    m_newest = std::move(first);
}

HealthService::~HealthService() {
    stop();
}

void HealthService::start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { refreshUntilStopped(); });
}

void HealthService::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<const ChainHealth> HealthService::newest() const {
    const std::lock_guard lock(m_mutex);
    return m_newest;
}

void HealthService::refreshUntilStopped() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        const auto began = std::chrono::steady_clock::now();
        ChainHealth read = m_read();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        publish(std::move(read), took.count());
        lock.lock();
        // Testing m_stopping before sleeping keeps a stop made during the read from waiting out
        // the interval.
        m_wake.wait_for(lock, m_interval, [this] { return m_stopping; });
    }
}

void HealthService::publish(ChainHealth read, double seconds) {
    auto health = std::make_shared<ChainHealth>(std::move(read));
    health->refreshSeconds = seconds;
    const std::lock_guard lock(m_mutex);
    if (!health->databaseUp) {
        health->generatedAt = m_newest->generatedAt;
        health->stores = m_newest->stores;
    }
    m_newest = std::move(health);
}

} // namespace valdex
