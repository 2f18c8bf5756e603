/*
 * Paints its text shortened to the current width, so each resize fits it anew from the full
 * string.
 */
#include "elided_label.h"

#include <QPainter>

namespace valdex {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    // Ignored makes layouts disregard the hinted width, so a long text cannot push the window
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    m_text = text;
    setToolTip(text);
    // The size hint depends on the text, so the layout must be told as well as the painting.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace valdex
