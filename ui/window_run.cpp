#include "window_run.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>

namespace valdex {

void WindowRun::requestClose() {
    m_closeRequested = true;
    if (m_window)
        m_window->reject();
    QCoreApplication::exit(0);
}

// The window is closed by the operator (its close box, Escape) or by a close request; either way
// the dialog finishes, and that ends the loop even while the reports window is still open. Only
// that ends it: a message box closed before the window is shown (a port that failed at the start)
// leaves no window open for a moment, which would otherwise end the loop as it starts.
void WindowRun::exec() {
    if (m_closeRequested || !m_window)
        return;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QMetaObject::Connection closed =
        QObject::connect(m_window, &QDialog::finished, [] { QCoreApplication::exit(0); });
    m_window->show();
    QCoreApplication::exec();
    QObject::disconnect(closed);
}

} // namespace valdex
