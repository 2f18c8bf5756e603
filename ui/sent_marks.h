#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace valdex {

// A command the operator sent, as the trace pane shows it among the received text: it stands at
// the length the trace had when it was sent. The trace itself holds only what was received.
struct SentMark {
    std::size_t offset = 0;
    std::string text;
};

// The marks within the trace's kept tail, oldest first, and how many of them the pane shows.
class SentMarks {
  public:
    // No more than the pane has rows for.
    static constexpr std::size_t kKept = 4000;

    void add(std::size_t offset, std::string text);
    // The trace dropped its first `dropped` characters: the marks within them go, the others
    // move up with the text.
    void dropHead(std::size_t dropped);
    void clear();

    const std::deque<SentMark>& marks() const { return m_marks; }
    // The first mark at `offset` or after it.
    std::size_t firstFrom(std::size_t offset) const;
    // The marks before this index are in the pane.
    std::size_t shown() const { return m_shown; }
    void setShown(std::size_t shown) { m_shown = shown; }

  private:
    std::deque<SentMark> m_marks;
    std::size_t m_shown = 0;
};

} // namespace valdex
