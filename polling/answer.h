#pragma once

#include <cstddef>
#include <string_view>

namespace valdex {

// What a unit sent in one answer: the bytes that arrived until the line fell quiet, however the
// system split them into reads. Only what the conversation looks at is kept.
class Answer final {
  public:
    // bytes as received; text the same bytes after cleaning.
    void add(const char* bytes, std::size_t count, std::string_view text);

    // An echo is exactly 4 bytes, the third of them the letter.
    bool isEchoOf(char letter) const { return m_byteCount == kEchoLength && m_third == letter; }
    bool holdsPrompt() const { return m_holdsPrompt; }
    bool empty() const { return m_byteCount == 0; }

  private:
    static constexpr std::size_t kEchoLength = 4;

    std::size_t m_byteCount = 0;
    char m_third = '\0'; // bit 7 cleared
    bool m_holdsPrompt = false;
};

} // namespace valdex
