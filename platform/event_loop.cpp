/*
 * Posts the exit to the application object's event queue, with exit code 0.
 */
#include "event_loop.h"

#include <QCoreApplication>

namespace valdex {

void QuitEventLoopSoon() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace valdex
