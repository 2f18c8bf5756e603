#include "conversation_limits.h"

#include <algorithm>
#include <climits>

namespace valdex {
namespace {

// Start bit, 8 data bits, parity and two stop bits: the longest character a line can carry.
constexpr long long kBitsPerCharacter = 12;
// A line slower than this is taken as this slow, so a nonsense baud rate cannot stall a run.
constexpr long long kSlowestBaud = 50;
constexpr long long kMinimumQuietMs = 40;
constexpr long long kQuietCharacters = 10;
// Bytes a letter's answer may legally take: the echo and any stray bytes before it.
constexpr long long kLetterBytes = 64;
// The steps of a unit's conversation: "T", 14 clock characters and the dump command. Each
// waits at most two response time-outs (the clock characters wait exactly that).
constexpr long long kUnitSteps = 16;
// Bytes a unit's conversation may legally take besides its dump: time text and clock echoes.
constexpr long long kClockBytes = 256;

long long TransmitMs(long long bytes, int baud) {
    const long long bitsPerSecond = std::max<long long>(baud, kSlowestBaud);
    return (bytes * kBitsPerCharacter * 1000 + bitsPerSecond - 1) / bitsPerSecond;
}

int ClampToInt(long long milliseconds) {
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, INT_MAX));
}

} // namespace

int AnswerQuietMs(int baud) {
    return ClampToInt(std::max(kMinimumQuietMs, TransmitMs(kQuietCharacters, baud)));
}

int LetterDeadlineMs(int timeoutMs, int baud) {
    const long long timeout = std::max(timeoutMs, 0);
    return ClampToInt(2 * timeout + 2LL * AnswerQuietMs(baud) + TransmitMs(kLetterBytes, baud));
}

int UnitDeadlineMs(int timeoutMs, int baud) {
    const long long timeout = std::max(timeoutMs, 0);
    const long long largestAnswer = static_cast<long long>(kMaxAnswerText) + kClockBytes;
    return ClampToInt(kUnitSteps * (2 * timeout + AnswerQuietMs(baud)) +
                      TransmitMs(largestAnswer, baud));
}

std::size_t KeepNewestText(std::string& text, std::size_t limit) {
    if (text.size() <= 2 * limit)
        return 0;
    const std::size_t dropped = text.size() - limit;
    text.erase(0, dropped);
    return dropped;
}

} // namespace valdex
