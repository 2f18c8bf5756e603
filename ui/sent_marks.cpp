/*
 * Keeps the marks and the shown count in step: whatever takes marks off the front lowers the count
 * by as many, stopping at zero.
 */
#include "sent_marks.h"

#include <algorithm>
#include <utility>

namespace valdex {

void SentMarks::add(std::size_t offset, std::string text) {
    m_marks.push_back({offset, std::move(text)});
    if (m_marks.size() > kKept) {
        m_marks.pop_front();
        m_shown -= std::min<std::size_t>(m_shown, 1);
    }
}

void SentMarks::dropHead(std::size_t dropped) {
    // With offsets 3, 10 and 12 and 10 characters dropped, firstFrom gives 1: the mark at 10 stays
    // and moves to 0.
    const std::size_t gone = firstFrom(dropped);
    m_marks.erase(m_marks.begin(), m_marks.begin() + static_cast<std::ptrdiff_t>(gone));
    m_shown -= std::min(m_shown, gone);
    for (SentMark& mark : m_marks)
        mark.offset -= dropped;
}

void SentMarks::clear() {
    m_marks.clear();
    m_shown = 0;
}

std::size_t SentMarks::firstFrom(std::size_t offset) const {
    const auto first = std::find_if(m_marks.begin(), m_marks.end(), [offset](const SentMark& mark) {
        return mark.offset >= offset;
    });
    return static_cast<std::size_t>(first - m_marks.begin());
}

} // namespace valdex
