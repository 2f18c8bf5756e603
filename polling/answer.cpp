/*
 * Gathers an answer read by read, so that an echo split over reads is judged as a whole.
 */
#include "answer.h"

#include <algorithm>

namespace valdex {

void Answer::add(const char* bytes, std::size_t count, std::string_view text) {
    // Never wraps, as m_head stops at 4: holding 3, it takes 1 of 5 new bytes.
    const std::size_t kept = std::min(count, kEchoLength - m_head.size());
    for (std::size_t index = 0; index < kept; ++index)
        m_head += static_cast<char>(bytes[index] & 0x7F);
    m_byteCount += count;
    m_holdsPrompt = m_holdsPrompt || text.find('>') != std::string_view::npos;
}

bool Answer::isWholeEchoOf(char letter) const {
    return m_byteCount == kEchoLength && m_head == std::string{'\r', '\n', letter, '>'};
}

} // namespace valdex
