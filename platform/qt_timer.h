#pragma once

#include "timer.h"

#include <QTimer>

namespace valdex {

// A QTimer, periodic as QTimer is by default; a period of 0 (or less) fires at each turn of the
// event loop.
class QtTimer final : public Timer {
  public:
    QtTimer();
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void start(int periodMs) override;
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

} // namespace valdex
