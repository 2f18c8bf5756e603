/*
 * Times answers as a serial wire carries them, one character after another, and groups them into
 * writes. Take pulls runs out of the OutputQueue ahead of time and stamps each with the moment its
 * write is due; Due and Written then release the writes in order. m_wireFreeAt, when the last run
 * taken is through, keeps runs from overlapping.
 */
#include "paced_line.h"

#include <algorithm>

namespace doorsim {
namespace {

using Duration = SteadyTime::duration;

constexpr int kBitsPerCharacter = 10; // start bit, 8 data bits, stop bit

Duration CharacterTime(int baud) {
    const auto second = std::chrono::duration_cast<Duration>(std::chrono::seconds(1));
    return second * kBitsPerCharacter / baud;
}

} // namespace

PacedLine::PacedLine(const LineSettings& settings, SteadyTime start)
    : m_usb(settings.mode == LineMode::Usb), m_characterTime(CharacterTime(settings.baud)),
      m_latency(std::chrono::milliseconds(settings.latencyMs)),
      // Taking two writes' worth ahead keeps the wire busy between the polls that write them.
      m_lookAhead(2 * (m_usb ? m_latency : m_characterTime * settings.chunkMax)),
      m_chunkSize(1, static_cast<std::size_t>(settings.chunkMax)), m_random(settings.seed),
      m_start(start), m_wireFreeAt(start) {}

void PacedLine::Take(OutputQueue& answers, SteadyTime now) {
    while (m_wireFreeAt <= now + m_lookAhead) {
        const SteadyTime start = std::max(now, m_wireFreeAt);
        const std::string_view due = answers.Due(start);
        if (due.empty())
            return;
        const std::size_t count = RunLength(due.size(), start);
        const SteadyTime through = start + m_characterTime * static_cast<Duration::rep>(count);
        // The bytes are copied before answers.Written, which may drop the piece that due points
        // into. Written gets the time the run is through, so the next piece's delay counts from
        // its last byte.
        Queue(due.substr(0, count), WriteTime(through));
        answers.Written(count, through);
        m_wireFreeAt = through;
    }
}

std::string_view PacedLine::Due(SteadyTime now) const {
    if (m_writes.empty() || m_writes.front().at > now)
        return {};
    return std::string_view(m_writes.front().bytes).substr(m_frontWritten);
}

void PacedLine::Written(std::size_t count) {
    if (m_writes.empty())
        return;
    m_frontWritten += count;
    if (m_frontWritten < m_writes.front().bytes.size())
        return;
    m_writes.pop_front();
    m_frontWritten = 0;
}

std::optional<SteadyTime> PacedLine::NextDue(const OutputQueue& answers, SteadyTime now) const {
    std::optional<SteadyTime> next;
    if (!m_writes.empty())
        next = m_writes.front().at;
    const std::optional<SteadyTime> answer = answers.NextDue(now);
    if (!answer)
        return next;
    if (answers.hangUpNext()) // the line vanishes only after the last write
        return next ? next : answer;
    // Take's loop condition turned round: it takes nothing until the wire is free within
    // m_lookAhead.
    const SteadyTime take = std::max(*answer, m_wireFreeAt - m_lookAhead);
    return next ? std::min(*next, take) : take;
}

// A real line cuts anywhere; an adapter's run ends with the last byte of the burst it is in.
std::size_t PacedLine::RunLength(std::size_t available, SteadyTime start) {
    if (!m_usb)
        return std::min(available, m_chunkSize(m_random));
    // At least one character fits, as the burst is sought one character after start. At 9600 baud
    // and 16 ms latency, from a start at 0, 15 characters fit and leave at 16 ms.
    const SteadyTime burst = BurstAtOrAfter(start + m_characterTime);
    const auto fitting = static_cast<std::size_t>((burst - start) / m_characterTime);
    return std::min(available, fitting);
}

SteadyTime PacedLine::WriteTime(SteadyTime through) const {
    return m_usb ? BurstAtOrAfter(through) : through;
}

SteadyTime PacedLine::BurstAtOrAfter(SteadyTime time) const {
    // Division rounding up: at 16 ms latency, 17 ms gives 32 ms and exactly 16 ms stays 16.
    const auto intervals = (time - m_start + m_latency - Duration(1)) / m_latency;
    return m_start + m_latency * intervals;
}

void PacedLine::Queue(std::string_view bytes, SteadyTime at) {
    // Runs that end in the same burst leave as one write.
    if (m_usb && !m_writes.empty() && m_writes.back().at == at)
        m_writes.back().bytes.append(bytes);
    else
        m_writes.push_back(Write{std::string(bytes), at});
}

} // namespace doorsim
