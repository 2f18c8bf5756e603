#pragma once

#include "piece.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace doorsim {

using SteadyTime = std::chrono::steady_clock::time_point;

// What the units still have to send, in order. Each piece waits its delay after the one before
// it is out. With a speed set, bytes leave no faster than that many a second, in bursts of at
// most 10 ms worth, so short replies still go out in one write as on a real line. An endless
// dump is made a block at a time as the line takes it, so the queue never grows with it.
class OutputQueue final {
  public:
    explicit OutputQueue(int bytesPerSecond, SteadyTime now);

    void Add(const std::vector<Piece>& pieces, SteadyTime now);
    bool empty() const { return m_pieces.empty(); }

    // Bytes that may be written now; empty when nothing is due.
    std::string_view Due(SteadyTime now);
    // Takes the first count bytes of what Due returned as out at time now.
    void Written(std::size_t count, SteadyTime now);
    bool HangUpDue(SteadyTime now) const;
    bool hangUpNext() const { return !m_pieces.empty() && m_pieces.front().hangUp; }
    // The bytes before a hang-up reached the line only at time now: it waits its delay from then.
    void DelayHangUpFrom(SteadyTime now);

    // When something next becomes due; none when the queue is empty.
    std::optional<SteadyTime> NextDue(SteadyTime now) const;

  private:
    double TokensAt(SteadyTime now) const;
    void StartHead(SteadyTime now);
    void StopEndless(SteadyTime now);

    std::deque<Piece> m_pieces;
    std::size_t m_headSent = 0;
    SteadyTime m_headReadyAt;
    int m_bytesPerSecond;
    double m_burst;
    double m_tokens;
    SteadyTime m_tokensAt;
};

} // namespace doorsim
