#pragma once

#include "counts/severity.h"
#include "platform/message_boxes.h"

#include <string>

namespace valdex {

// What the poll run and the collector tell whoever presents them: the window shows them as tree
// items, status and trace, an unattended run without a display prints the message boxes.
class PollEvents {
  public:
    virtual ~PollEvents() = default;

    // A unit answered its call; its messages follow under it.
    virtual void unitFound(char letter) = 0;
    virtual void unitMessage(char letter, const std::string& text, Severity severity,
                             bool expand) = 0;
    // A message about the whole run, beside the units.
    virtual void runMessage(const std::string& text, Severity severity) = 0;
    virtual void statusChanged(const std::string& text) = 0;
    // 0 while unit a is called, up to 15 for unit p.
    virtual void progressChanged(int value) = 0;
    // Text received from the line, or shown as if it had been.
    virtual void traceAppended(const std::string& text) = 0;
    // A message for the operator, of the given kind; returns once it has been seen. The text is
    // the program's own; reason is what the system said about the cause ("Permission denied"),
    // empty when there is none.
    virtual void messageBox(const std::string& text, MessageKind kind,
                            const std::string& reason) = 0;
    // The poll run has ended, or could not start (portOpen false): the controls that wait for
    // it may be used.
    virtual void runEnded(bool portOpen) = 0;
    // The program is to end; its exit steps follow.
    virtual void quit() = 0;
};

} // namespace valdex
