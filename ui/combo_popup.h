#pragma once

class QComboBox;

namespace valdex {

// Makes the box's popup list at least as wide as its longest entry, so that long names (such as
// /dev/serial/by-id/…) show whole there while the box itself keeps its width. Call it again
// after the entries change.
void WidenPopupToEntries(QComboBox* box);

} // namespace valdex
