#pragma once

#include <functional>

namespace valdex {

// Window-style timers addressed by id: starting an id that runs restarts it with the new period.
class Timers {
  public:
    virtual ~Timers() = default;
    virtual void start(int id, int periodMs) = 0;
    virtual void stop(int id) = 0;
    virtual bool isActive(int id) const = 0;

    std::function<void(int id)> onTimeout;
};

} // namespace valdex
