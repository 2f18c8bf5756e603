#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace valdex {

// The commands sent from the command box, oldest first, which Up and Down bring back as a
// shell does: Up steps back from what is being typed, Down forward again, and Down past the
// newest returns what was being typed when the stepping began.
class CommandHistory {
  public:
    // The most commands kept; older ones are forgotten.
    static constexpr std::size_t kKept = 100;

    // A command that was sent. An empty one, or a repeat of the newest, adds nothing. The
    // stepping starts again from the newest.
    void add(const std::string& command);

    // The command before the one shown; typed is the box's text, kept when the stepping begins.
    // Nothing at the oldest or with no history, so the box keeps its text.
    std::optional<std::string> older(const std::string& typed);
    // The command after the one shown, or the text typed before the stepping began; nothing
    // when no stepping is under way.
    std::optional<std::string> newer();

  private:
    std::deque<std::string> m_commands;
    // The command shown; m_commands.size() while none is (the box holds what was typed).
    std::size_t m_shown = 0;
    std::string m_typed;
};

} // namespace valdex
