#pragma once

class QWidget;

namespace valdex {

// A dialog's frame offers closing only: the window manager shows no minimise or maximise button
// for it, as a dialog that waits for an answer cannot be put away.
void OfferOnlyClosing(QWidget& dialog);

} // namespace valdex
