#pragma once

#include "message_boxes.h"

class QWidget;

namespace valdex {

// QMessageBox captioned with the executable's name. Without a display (offscreen), the text goes
// to standard error and the call returns at once, so an unattended run never waits for a click.
class QtMessageBoxes final : public MessageBoxes {
  public:
    void setParent(QWidget* parent) { m_parent = parent; }
    void show(const std::string& text) override;

  private:
    QWidget* m_parent = nullptr;
};

// True when the program runs without a display (Qt's offscreen or minimal platform).
bool RunningWithoutDisplay();

} // namespace valdex
