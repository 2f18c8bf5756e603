#pragma once

#include "output_queue.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace doorsim {

// The noise of a babbling line: bytes at a steady rate from start to end, whatever else is
// sent. They come from a few bytes that no answer holds, so noise can neither form nor end one.
class Babble final {
  public:
    Babble(int bytesPerSecond, std::uint64_t seed, SteadyTime start);

    // The noise due by now. Noise the line cannot take in time is lost, so little ever waits.
    std::string_view Due(SteadyTime now);
    void Written(std::size_t count) { m_waiting.erase(0, count); }
    SteadyTime NextDue() const;

  private:
    std::uint64_t CountDueBy(SteadyTime now) const;

    std::uint64_t m_bytesPerSecond;
    std::mt19937_64 m_random;
    SteadyTime m_start;
    std::uint64_t m_made = 0; // noise bytes due since the start, sent or lost
    std::string m_waiting;
};

} // namespace doorsim
