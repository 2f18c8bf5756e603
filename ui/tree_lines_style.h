#pragma once

#include <QCommonStyle>
#include <QProxyStyle>

namespace valdex {

// The application's style with the branches of a tree drawn as a desktop tree shows them: dotted
// lines from each item to its parent and siblings, and a boxed plus or minus on items with
// children. Fusion draws an arrow and no lines; QCommonStyle draws these.
class TreeLinesStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeLinesStyle)

  public:
    TreeLinesStyle() = default;
    ~TreeLinesStyle() override = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

  private:
    QCommonStyle m_branches;
};

} // namespace valdex
