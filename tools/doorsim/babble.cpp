#include "babble.h"

#include <algorithm>

namespace doorsim {
namespace {

// No CR, LF, prompt, letter or digit: nothing an answer is made of or ends with.
constexpr char kNoise[] = "#*~%\xa3";
constexpr std::size_t kNoiseKinds = sizeof kNoise - 1;
constexpr std::size_t kMostWaiting = 4096;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

} // namespace

Babble::Babble(int bytesPerSecond, std::uint64_t seed, SteadyTime start)
    : m_bytesPerSecond(static_cast<std::uint64_t>(bytesPerSecond)), m_random(seed), m_start(start) {
}

std::string_view Babble::Due(SteadyTime now) {
    const std::uint64_t due = CountDueBy(now);
    if (due - m_made > kMostWaiting)
        m_made = due - kMostWaiting;
    for (; m_made < due; ++m_made)
        m_waiting += kNoise[m_random() % kNoiseKinds];
    if (m_waiting.size() > kMostWaiting)
        m_waiting.erase(0, m_waiting.size() - kMostWaiting);
    return m_waiting;
}

// The time at which the next byte falls due, in whole seconds and the rest apart so that no
// product overflows however long doorsim runs.
SteadyTime Babble::NextDue() const {
    const std::uint64_t next = m_made + 1;
    const std::uint64_t seconds = next / m_bytesPerSecond;
    const std::uint64_t nanos =
        (next % m_bytesPerSecond * kNanosPerSecond + m_bytesPerSecond - 1) / m_bytesPerSecond;
    return m_start + std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
}

std::uint64_t Babble::CountDueBy(SteadyTime now) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_start);
    const auto nanos = static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
    return nanos / kNanosPerSecond * m_bytesPerSecond +
           nanos % kNanosPerSecond * m_bytesPerSecond / kNanosPerSecond;
}

} // namespace doorsim
