#include "answer.h"

namespace valdex {

void Answer::add(const char* bytes, std::size_t count, std::string_view text) {
    constexpr std::size_t kThird = 2;
    if (m_byteCount <= kThird && kThird < m_byteCount + count)
        m_third = static_cast<char>(bytes[kThird - m_byteCount] & 0x7F);
    m_byteCount += count;
    m_holdsPrompt = m_holdsPrompt || text.find('>') != std::string_view::npos;
}

} // namespace valdex
