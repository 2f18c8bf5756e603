#pragma once

#include "message_boxes.h"

namespace valdex {

// Message boxes of a run without a display: each text goes to standard error after the
// program's name, and the call returns at once, so an unattended run never waits for a click.
// The line carries the text alone, whatever its kind.
class StderrMessageBoxes final : public MessageBoxes {
  public:
    void show(const std::string& text, MessageKind kind) override;
};

} // namespace valdex
