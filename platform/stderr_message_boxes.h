#pragma once

#include "message_boxes.h"

namespace valdex {

// Message boxes of a run without a display: each text goes to standard error after the
// program's name, with its reason in brackets on the same line, and the call returns at once, so
// an unattended run never waits for a click. The line carries no kind.
class StderrMessageBoxes final : public MessageBoxes {
  public:
    using MessageBoxes::show;
    void show(const std::string& text, MessageKind kind, const std::string& reason) override;
};

} // namespace valdex
