/*
 * Keeps the sent commands and a cursor, m_shown, that runs from 0 to m_commands.size(). After
 * add("A") and add("B"), older("x") saves x and gives B, then A, then nothing; newer() then gives
 * B and finally x.
 */
#include "command_history.h"

namespace valdex {

void CommandHistory::add(const std::string& command) {
    if (!command.empty() && (m_commands.empty() || m_commands.back() != command)) {
        m_commands.push_back(command);
        if (m_commands.size() > kKept)
            m_commands.pop_front();
    }
    // Set after the trimming above, so that the cursor matches the final size.
    m_shown = m_commands.size();
    m_typed.clear();
}

std::optional<std::string> CommandHistory::older(const std::string& typed) {
    if (m_shown == 0)
        return std::nullopt;
    if (m_shown == m_commands.size())
        m_typed = typed;
    --m_shown;
    return m_commands[m_shown];
}

std::optional<std::string> CommandHistory::newer() {
    if (m_shown == m_commands.size())
        return std::nullopt;
    ++m_shown;
    return m_shown == m_commands.size() ? m_typed : m_commands[m_shown];
}

} // namespace valdex
