/*
 * Splits the drawing of primitives between two styles: tree branches go to m_branches, everything
 * else to the proxied style.
 */
#include "tree_lines_style.h"

namespace valdex {

void TreeLinesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_IndicatorBranch)
        return m_branches.drawPrimitive(element, option, painter, widget);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace valdex
