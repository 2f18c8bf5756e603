#pragma once

#include "platform/event_loop.h"
#include "platform/stderr_message_boxes.h"
#include "polling/poll_events.h"

namespace valdex {

// The presentation of an unattended run without a display: the message boxes go to standard
// error, a quit ends the event loop, and the rest, which only a window would show, is dropped.
// Without a window nobody can do manual work, so the end of the poll run ends the program, with
// one word as with two.
class HeadlessEvents final : public PollEvents {
  public:
    void unitFound(char) override {}
    void unitMessage(char, const std::string&, Severity, bool) override {}
    void runMessage(const std::string&, Severity) override {}
    void statusChanged(const std::string&) override {}
    void progressChanged(int) override {}
    void traceAppended(const std::string&) override {}
    // The reason goes on the same line, so the journal has the whole story in one place.
    void messageBox(const std::string& text, MessageKind kind, const std::string& reason) override {
        m_messages.show(text, kind, reason);
    }
    void runEnded(bool) override { quit(); }
    void quit() override { QuitEventLoopSoon(); }

  private:
    StderrMessageBoxes m_messages;
};

} // namespace valdex
