#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace valdex {

// The size for a window whose window-manager frame adds `frame` around it: `wanted`, made
// smaller where the framed window would not fit into `available`, but never below `minimum`.
QSize FitSize(QSize wanted, QSize minimum, QMargins frame, QRect available);

// Where the top-left corner of the frame `frame` goes so that the frame lies in `available`,
// moved as little as possible; a frame larger than `available` keeps its top or left edge on
// available's.
QPoint FitPosition(QRect frame, QRect available);

} // namespace valdex
