#pragma once

#include <cstdint>

namespace valdex {

// Calendar time: seconds since 1970-01-01 00:00 UTC; zero means "no time".
using CalTime = std::int64_t;

// The computer's clock, read through one interface so tests can choose the date.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual CalTime now() const = 0;
};

class SystemClock final : public Clock {
  public:
    CalTime now() const override;
};

} // namespace valdex
