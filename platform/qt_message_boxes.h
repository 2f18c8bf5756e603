#pragma once

#include "message_boxes.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace valdex {

// QMessageBox with the icon of its kind, captioned with the application's display name. Without
// a display (offscreen), the text goes to standard error and the call returns at once, so an
// unattended run never waits for a click.
class QtMessageBoxes final : public MessageBoxes {
  public:
    using MessageBoxes::show;
    void setParent(QWidget* parent) { m_parent = parent; }
    void show(const std::string& text, MessageKind kind, const std::string& reason) override;

  private:
    QWidget* m_parent = nullptr;
};

// The box that shows one message: the icon of its kind, the application's display name as
// caption, the text as it stands (single-byte), the reason (UTF-8, the system's words) as its
// informative text below it, and an OK button. A box of a window blocks that window only, so
// the other windows of the program stay usable while it is open. It has no minimise or maximise
// button.
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, MessageKind kind,
                                            const std::string& reason, QWidget* parent);

// True when the program runs without a display (Qt's offscreen or minimal platform).
bool RunningWithoutDisplay();

} // namespace valdex
