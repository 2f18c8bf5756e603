#pragma once

#include <QPointer>

class QDialog;

namespace valdex {

// The modal run of the main window, which a request from outside the program (SIGTERM, sent by a
// newer copy) ends as the operator would end it by closing the window, so the window's exit steps
// run afterwards.
class ModalRun final {
  public:
    void setWindow(QDialog& window) { m_window = &window; }

    // Closes the window and ends every event loop that runs, including a nested one such as an
    // open message box, which would otherwise hold the close back until the operator answers it.
    // A request that comes before the run starts (during start-up) keeps the run from starting.
    void requestClose();

    // Runs the window modally until it is closed, unless a close was requested already.
    void exec();

    bool closeRequested() const { return m_closeRequested; }

  private:
    QPointer<QDialog> m_window;
    bool m_closeRequested = false;
};

} // namespace valdex
