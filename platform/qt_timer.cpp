/*
 * Passes timeouts on to onTimeout, looked up at each timeout, so it may be set after construction.
 */
#include "qt_timer.h"

#include <algorithm>

namespace valdex {

QtTimer::QtTimer() {
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (onTimeout)
            onTimeout();
    });
}

void QtTimer::start(int periodMs) {
    m_timer.start(std::max(periodMs, 0));
}

} // namespace valdex
