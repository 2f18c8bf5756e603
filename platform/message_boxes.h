#pragma once

#include <string>

namespace valdex {

// What a message box tells the operator; the box shows it by its icon.
enum class MessageKind { Information, Warning, Error };

// Message boxes with an OK button only. Tests replace them with a recorder.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void show(const std::string& text, MessageKind kind) = 0;
};

} // namespace valdex
