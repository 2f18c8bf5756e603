#pragma once

#include <QPointer>

class QDialog;

namespace valdex {

// The run of the main window on the application's event loop: the window is an ordinary
// top-level window, not a modal one, so the program's other windows (the reports window) stay
// usable beside it. Closing the window ends the run, and a request from outside the program
// (SIGTERM, sent by a newer copy) ends it as the operator would end it by closing the window,
// so the window's exit steps run afterwards.
class WindowRun final {
  public:
    void setWindow(QDialog& window) { m_window = &window; }

    // Closes the window and ends every event loop that runs, including a nested one such as an
    // open message box, which would otherwise hold the close back until the operator answers it.
    // A request that comes before the run starts (during start-up) keeps the run from starting.
    void requestClose();

    // Shows the window and runs the event loop until the window is closed or the program is
    // asked to quit, unless a close was requested already.
    void exec();

    bool closeRequested() const { return m_closeRequested; }

  private:
    QPointer<QDialog> m_window;
    bool m_closeRequested = false;
};

} // namespace valdex
