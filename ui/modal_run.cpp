/*
 * Ends the main window's modal run on request; the flag, set first, also stops a run not yet
 * begun.
 */
#include "modal_run.h"

#include <QCoreApplication>
#include <QDialog>

namespace valdex {

void ModalRun::requestClose() {
    m_closeRequested = true;
    if (m_window)
        m_window->reject();
    QCoreApplication::exit(0);
}

void ModalRun::exec() {
    if (!m_closeRequested && m_window)
        m_window->exec();
}

} // namespace valdex
