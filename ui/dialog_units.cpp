#include "dialog_units.h"

#include <QFontMetrics>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace valdex {
namespace {

QRect ToPixels(const QRect& units, int baseX, int baseY) {
    return {units.x() * baseX / 4, units.y() * baseY / 8, units.width() * baseX / 4,
            units.height() * baseY / 8};
}

} // namespace

void ApplyDialogUnits(QWidget* dialog) {
    const QFontMetrics metrics(dialog->font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    const int baseY = metrics.height();
    const QVariant size = dialog->property("dialogUnits");
    if (size.isValid())
        dialog->setFixedSize(ToPixels(size.toRect(), baseX, baseY).size());
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        const QVariant units = child->property("dialogUnits");
        if (units.isValid())
            child->setGeometry(ToPixels(units.toRect(), baseX, baseY));
    }
}

QWidget* FindControl(QWidget* dialog, int controlId) {
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        const QVariant id = child->property("controlId");
        if (id.isValid() && id.toInt() == controlId)
            return child;
    }
    return nullptr;
}

} // namespace valdex
