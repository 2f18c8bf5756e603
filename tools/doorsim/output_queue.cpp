/*
 * Releases pieces in order, each once its delay has passed, metered by a token bucket in which one
 * token pays for one byte. Due offers bytes of the head piece and Written takes them off, moving
 * on when the head is used up. A hang-up offers no bytes, so it stays at the head.
 */
#include "output_queue.h"

#include <algorithm>

namespace doorsim {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr int kEndlessBlockLines = 64; // about 1 KB of an endless dump made at a time

std::string NextBlock(EntryLines& lines) {
    std::string block;
    for (int line = 0; line < kEndlessBlockLines; ++line)
        block += lines.Next();
    return block;
}

} // namespace

// At 960 bytes a second the burst is 9.6 tokens; below 100 it is held at 1, or no whole byte could
// ever be saved up.
OutputQueue::OutputQueue(int bytesPerSecond, SteadyTime now)
    : m_bytesPerSecond(bytesPerSecond), m_burst(std::max(1.0, bytesPerSecond / 100.0)),
      m_tokens(m_burst), m_tokensAt(now) {}

void OutputQueue::Add(const std::vector<Piece>& pieces, SteadyTime now) {
    for (const Piece& piece : pieces) {
        if (piece.stopsEndless)
            StopEndless(now);
        // An empty piece at the head would offer nothing to write and block the queue for good.
        if (piece.bytes.empty() && !piece.hangUp)
            continue;
        m_pieces.push_back(piece);
        if (m_pieces.size() == 1)
            StartHead(now);
    }
}

std::string_view OutputQueue::Due(SteadyTime now) {
    if (m_pieces.empty() || m_pieces.front().hangUp || now < m_headReadyAt)
        return {};
    std::string_view rest(m_pieces.front().bytes);
    rest.remove_prefix(m_headSent);
    if (m_bytesPerSecond == 0)
        return rest;
    m_tokens = TokensAt(now);
    m_tokensAt = now;
    return rest.substr(0, static_cast<std::size_t>(m_tokens));
}

void OutputQueue::Written(std::size_t count, SteadyTime now) {
    if (m_pieces.empty())
        return;
    m_tokens -= static_cast<double>(count);
    m_headSent += count;
    Piece& head = m_pieces.front();
    if (m_headSent < head.bytes.size())
        return;
    m_headSent = 0;
    // The head is refilled, not removed, so pieces behind an endless dump wait until StopEndless.
    if (head.endlessRest) {
        head.bytes = NextBlock(*head.endlessRest);
        return;
    }
    m_pieces.pop_front();
    if (!m_pieces.empty())
        StartHead(now);
}

void OutputQueue::DelayHangUpFrom(SteadyTime now) {
    if (hangUpNext())
        StartHead(now);
}

bool OutputQueue::HangUpDue(SteadyTime now) const {
    return !m_pieces.empty() && m_pieces.front().hangUp && now >= m_headReadyAt;
}

std::optional<SteadyTime> OutputQueue::NextDue(SteadyTime now) const {
    if (m_pieces.empty())
        return std::nullopt;
    if (now < m_headReadyAt || m_pieces.front().hangUp || m_bytesPerSecond == 0)
        return std::max(now, m_headReadyAt);
    const double missing = 1.0 - TokensAt(now);
    if (missing <= 0)
        return now;
    // With 0.4 tokens at 100 bytes a second, 0.6 is missing and the wait is 6 ms; the extra tick
    // makes up for the cast rounding down.
    const auto wait =
        std::chrono::duration_cast<SteadyTime::duration>(Seconds(missing / m_bytesPerSecond));
    return now + wait + SteadyTime::duration(1);
}

double OutputQueue::TokensAt(SteadyTime now) const {
    const double elapsed = Seconds(now - m_tokensAt).count();
    return std::min(m_burst, m_tokens + elapsed * m_bytesPerSecond);
}

void OutputQueue::StartHead(SteadyTime now) {
    m_headReadyAt = now + m_pieces.front().delay;
}

// What is left of an endless dump is never sent, not even the rest of a line.
void OutputQueue::StopEndless(SteadyTime now) {
    // Noted before the erase, after which another piece may be at the head; a head that stays
    // keeps its progress and delay.
    const bool headStops = !m_pieces.empty() && m_pieces.front().endlessRest;
    std::erase_if(m_pieces, [](const Piece& piece) { return piece.endlessRest.has_value(); });
    if (!headStops)
        return;
    m_headSent = 0;
    if (!m_pieces.empty())
        StartHead(now);
}

} // namespace doorsim
