/*
 * Keeps one timer per id, created on the id's first start and reused afterwards; stopping an id
 * that was never started does nothing.
 */
#include "qt_timers.h"

namespace valdex {

void QtTimers::start(int id, int periodMs) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Connected once, on creation, so restarting an id does not multiply its notifications.
        connect(timer.get(), &QTimer::timeout, this, [this, id] {
            if (onTimeout)
                onTimeout(id);
        });
    }
    timer->start(periodMs < 0 ? 0 : periodMs);
}

void QtTimers::stop(int id) {
    const auto found = m_timers.find(id);
    if (found != m_timers.end())
        found->second->stop();
}

bool QtTimers::isActive(int id) const {
    const auto found = m_timers.find(id);
    return found != m_timers.end() && found->second->isActive();
}

} // namespace valdex
