/*
 * Replaces all window flags, so call it before showing: setWindowFlags hides a visible window.
 */
#include "dialog_frame.h"

#include <QWidget>

namespace valdex {

void OfferOnlyClosing(QWidget& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
}

} // namespace valdex
