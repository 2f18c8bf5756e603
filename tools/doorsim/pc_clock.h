#pragma once

#include "output_queue.h"

#include <ctime>
#include <optional>

namespace doorsim {

// The computer's time as the units see it: the real time, or a chosen start that runs on with
// the real seconds (to match a collector started under faketime).
class PcClock final {
  public:
    PcClock(std::optional<std::time_t> start, SteadyTime now) : m_start(start), m_startedAt(now) {}

    std::time_t At(SteadyTime now) const;

  private:
    std::optional<std::time_t> m_start;
    SteadyTime m_startedAt;
};

// The computer's UTC offset in seconds at a real instant, by its time zone (TZ).
std::time_t UtcOffsetAt(std::time_t instant);

} // namespace doorsim
