#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace valdex {

// What a unit sent in one answer: the bytes that arrived until the answer was complete, however
// the system split them into reads. Only what the conversation looks at is kept.
class Answer final {
  public:
    // bytes as received; text the same bytes after cleaning.
    void add(const char* bytes, std::size_t count, std::string_view text);

    // An echo is exactly 4 bytes, the third of them the letter.
    bool isEchoOf(char letter) const { return m_byteCount == kEchoLength && m_head[2] == letter; }
    // The echo in the form every unit sends it: CR, LF, the letter, the prompt. Nothing that
    // could still arrive makes it more of an echo.
    bool isWholeEchoOf(char letter) const;
    // A single byte, as a unit echoes one clock character.
    bool isByte(char byte) const { return m_byteCount == 1 && m_head[0] == byte; }
    bool holdsPrompt() const { return m_holdsPrompt; }
    bool empty() const { return m_byteCount == 0; }

  private:
    static constexpr std::size_t kEchoLength = 4;

    std::size_t m_byteCount = 0;
    std::string m_head; // the first kEchoLength bytes, bit 7 cleared
    bool m_holdsPrompt = false;
};

} // namespace valdex
