/*
 * Merges the units' answers, the pacing of a real or USB wire and babble noise into one stream of
 * writes. Due picks the source of the next write and notes it in m_dueFrom, and Written credits
 * that same source, so each Written must follow the Due whose bytes it counts. Wire and babble
 * belong to different modes and never exist together.
 */
#include "line_output.h"

#include <algorithm>

namespace doorsim {

LineOutput::LineOutput(const Scenario& scenario, SteadyTime now)
    : m_answers(scenario.bytesPerSecond, now) {
    const LineSettings& line = scenario.line;
    if (line.mode == LineMode::Real || line.mode == LineMode::Usb)
        m_wire.emplace(line, now);
    if (line.mode == LineMode::Babble)
        m_babble.emplace(line.babbleRate, line.seed, now);
}

std::string_view LineOutput::Due(SteadyTime now) {
    if (m_babble) {
        const std::string_view noise = m_babble->Due(now);
        if (!noise.empty()) {
            m_dueFrom = Source::Noise;
            return noise;
        }
    }
    if (m_wire) {
        m_wire->Take(m_answers, now);
        m_dueFrom = Source::Wire;
        return m_wire->Due(now);
    }
    m_dueFrom = Source::Answers;
    return m_answers.Due(now);
}

void LineOutput::Written(std::size_t count, SteadyTime now) {
    switch (m_dueFrom) {
    case Source::Noise:
        m_babble->Written(count);
        return;
    case Source::Wire:
        m_wire->Written(count);
        // Closing the line loses what the collector has not read, so a hang-up waits its delay
        // from the last write, not from when the last byte was through the wire.
        if (m_wire->empty())
            m_answers.DelayHangUpFrom(now);
        return;
    case Source::Answers:
        m_answers.Written(count, now);
        return;
    }
}

// The wire takes answers ahead of time, so the queue can reach its hang-up while earlier bytes
// still wait in the wire.
bool LineOutput::HangUpDue(SteadyTime now) const {
    return m_answers.HangUpDue(now) && (!m_wire || m_wire->empty());
}

std::optional<SteadyTime> LineOutput::NextDue(SteadyTime now) const {
    std::optional<SteadyTime> next =
        m_wire ? m_wire->NextDue(m_answers, now) : m_answers.NextDue(now);
    if (m_babble)
        next = next ? std::min(*next, m_babble->NextDue()) : m_babble->NextDue();
    return next;
}

} // namespace doorsim
