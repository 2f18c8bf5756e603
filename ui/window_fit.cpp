/*
 * Fits a framed window into a screen area, working out each axis on its own.
 */
#include "window_fit.h"

#include <algorithm>

namespace valdex {
namespace {

// The start of a span of length `length` moved into [lowest, lowest + room).
int FitSpan(int start, int length, int lowest, int room) {
    // The outer max decides when length exceeds room: start 50, length 120, lowest 0 and room 100
    // give -20, then 0.
    return std::max(lowest, std::min(start, lowest + room - length));
}

} // namespace

QSize FitSize(QSize wanted, QSize minimum, QMargins frame, QRect available) {
    // wanted and minimum exclude the frame, so its margins come off first.
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    return {std::max(minimum.width(), std::min(wanted.width(), width)),
            std::max(minimum.height(), std::min(wanted.height(), height))};
}

QPoint FitPosition(QRect frame, QRect available) {
    return {FitSpan(frame.x(), frame.width(), available.x(), available.width()),
            FitSpan(frame.y(), frame.height(), available.y(), available.height())};
}

} // namespace valdex
