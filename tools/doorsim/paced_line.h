#pragma once

#include "line_settings.h"
#include "output_queue.h"

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace doorsim {

// The wire of a real line or of a USB serial adapter. The units' bytes go through it one
// character time apart (ten bits at the baud rate). A real line hands them on in random chunks
// of 1 to chunk-max bytes, each once its last byte is through; an adapter every latency
// interval hands on at once all that has come through since its last burst.
class PacedLine final {
  public:
    PacedLine(const LineSettings& settings, SteadyTime start);

    // Puts the answers' due bytes on the wire, only as far ahead as the next writes need, so an
    // endless dump stays in the queue.
    void Take(OutputQueue& answers, SteadyTime now);
    // The next chunk or burst once it is due; empty before then.
    std::string_view Due(SteadyTime now) const;
    void Written(std::size_t count);
    bool empty() const { return m_writes.empty(); }

    // When the next write is due or the next bytes are to be taken from answers.
    std::optional<SteadyTime> NextDue(const OutputQueue& answers, SteadyTime now) const;

  private:
    struct Write {
        std::string bytes;
        SteadyTime at;
    };

    std::size_t RunLength(std::size_t available, SteadyTime start);
    SteadyTime WriteTime(SteadyTime through) const;
    SteadyTime BurstAtOrAfter(SteadyTime time) const;
    void Queue(std::string_view bytes, SteadyTime at);

    bool m_usb;
    SteadyTime::duration m_characterTime;
    SteadyTime::duration m_latency;
    SteadyTime::duration m_lookAhead;
    std::uniform_int_distribution<std::size_t> m_chunkSize;
    std::mt19937_64 m_random;
    SteadyTime m_start;      // the adapter's bursts fall on whole latency intervals from here
    SteadyTime m_wireFreeAt; // when the last byte taken is through
    std::deque<Write> m_writes;
    std::size_t m_frontWritten = 0;
};

} // namespace doorsim
