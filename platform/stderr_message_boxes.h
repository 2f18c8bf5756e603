#pragma once

#include "message_boxes.h"

namespace valdex {

// Message boxes of a run without a display: each text goes to standard error after the
// program's name, and the call returns at once, so an unattended run never waits for a click.
class StderrMessageBoxes final : public MessageBoxes {
  public:
    void show(const std::string& text) override;
};

} // namespace valdex
