#pragma once

#include <string>

namespace valdex {

// What a message box tells the operator; the box shows it by its icon.
enum class MessageKind { Information, Warning, Error };

// Message boxes with an OK button only. Tests replace them with a recorder.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // text is the program's own message; reason is what the system said about its cause
    // ("Permission denied"), shown beside it, or empty when there is none.
    virtual void show(const std::string& text, MessageKind kind, const std::string& reason) = 0;
    void show(const std::string& text, MessageKind kind) { show(text, kind, {}); }
};

} // namespace valdex
