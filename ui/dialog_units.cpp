/*
 * Turns "dialogUnits" properties into pixel geometry through the dialog's current font, so the
 * font must be set before the layout is applied.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace valdex {
namespace {

// The dialog font's base units: average character width and height.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

BaseUnits BaseUnitsOf(const QWidget* dialog) {
    const QFontMetrics metrics(dialog->font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average of the 52 letters, rounded to the nearest pixel: an advance of 338 gives 13,
    // then (13 + 1) / 2 = 7.
    return {(metrics.horizontalAdvance(alphabet) / 26 + 1) / 2, metrics.height()};
}

// Multiplies before dividing to keep the fraction: with base.x = 7, a width of 50 gives 350 / 4 =
// 87, where 7 / 4 first would leave 50.
QRect ToPixels(const QRect& units, BaseUnits base) {
    return {units.x() * base.x / 4, units.y() * base.y / 8, units.width() * base.x / 4,
            units.height() * base.y / 8};
}

} // namespace

void ApplyDialogUnits(QWidget* dialog) {
    const BaseUnits base = BaseUnitsOf(dialog);
    const QVariant size = dialog->property("dialogUnits");
    if (size.isValid())
        dialog->setFixedSize(ToPixels(size.toRect(), base).size());
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        const QVariant units = child->property("dialogUnits");
        if (units.isValid())
            child->setGeometry(ToPixels(units.toRect(), base));
    }
}

QSize DialogUnitsSize(const QWidget* dialog) {
    const QVariant units = dialog->property("dialogUnits");
    return units.isValid() ? ToPixels(units.toRect(), BaseUnitsOf(dialog)).size() : QSize();
}

QWidget* FindControl(QWidget* dialog, int controlId) {
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        const QVariant id = child->property("controlId");
        // The validity check keeps a widget without the property from matching id 0, as an invalid
        // QVariant converts to 0.
        if (id.isValid() && id.toInt() == controlId)
            return child;
    }
    return nullptr;
}

} // namespace valdex
