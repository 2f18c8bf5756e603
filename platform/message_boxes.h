#pragma once

#include <string>

namespace valdex {

// Message boxes with an OK button only. Tests replace them with a recorder.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void show(const std::string& text) = 0;
};

} // namespace valdex
