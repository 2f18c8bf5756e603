#pragma once

#include <functional>

namespace valdex {

// One timer for one purpose. It fires every period until stopped; starting it while it runs
// restarts it with the new period.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void start(int periodMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // Called on the UI thread each time the period runs out.
    std::function<void()> onTimeout;
};

} // namespace valdex
