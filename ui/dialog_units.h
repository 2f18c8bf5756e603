#pragma once

class QSize;
class QWidget;

namespace valdex {

// Lays out a dialog built from a template whose positions are in dialog units: every widget
// with a "dialogUnits" rectangle property gets that rectangle converted to pixels through the
// dialog font (average character width / 4, height / 8), so the layout keeps its proportions.
void ApplyDialogUnits(QWidget* dialog);

// The size of the dialog's own "dialogUnits" rectangle in pixels, through its font as above;
// an empty size when it has none.
QSize DialogUnitsSize(const QWidget* dialog);

// Finds the child widget that carries the given "controlId" property, or nullptr.
QWidget* FindControl(QWidget* dialog, int controlId);

} // namespace valdex
