#include "headless_events.h"

#include <QCoreApplication>

namespace valdex {

// The quit takes effect once the current event is handled, so the caller finishes its step.
void HeadlessEvents::quit() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace valdex
