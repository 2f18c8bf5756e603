#include "window_start.h"

#include "window_fit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace valdex {

WindowStart::WindowStart(QWidget& window, QSize wanted)
    : QObject(&window), m_window(window), m_wanted(wanted) {
    m_window.resize(m_wanted);
    m_window.installEventFilter(this);
}

bool WindowStart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        onFirstShow();
    } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose && !m_mapped &&
               m_window.windowHandle()->isExposed()) {
        m_mapped = true;
        onMapped();
    }
    return false;
}

// The platform window exists by now; it tells when the window manager has mapped it.
void WindowStart::onFirstShow() {
    fitToScreen(estimatedFrame());
    m_window.windowHandle()->installEventFilter(this);
}

void WindowStart::onMapped() {
    m_window.windowHandle()->removeEventFilter(this);
    fitToScreen(m_window.windowHandle()->frameMargins());
    if (m_minimise)
        m_window.showMinimized();
}

// Once the window is placed, it is also moved where its frame would leave the available area.
// Its geometry is set without the frame, which the window manager then puts around it.
void WindowStart::fitToScreen(QMargins frame) {
    const QRect available = m_window.screen()->availableGeometry();
    const QSize size = FitSize(m_wanted, m_window.minimumSizeHint(), frame, available);
    if (!m_mapped) {
        m_window.resize(size);
        return;
    }
    const QPoint inset(frame.left(), frame.top());
    const QRect framed(m_window.geometry().topLeft() - inset, size.grownBy(frame));
    const QRect placed(FitPosition(framed, available) + inset, size);
    if (placed != m_window.geometry())
        m_window.setGeometry(placed);
}

// Before the window manager has framed the window its frame is not known; a title bar and thin
// borders of the style's measures stand in for it.
QMargins WindowStart::estimatedFrame() const {
    const QMargins known = m_window.windowHandle()->frameMargins();
    if (!known.isNull())
        return known;
    const QStyle* style = m_window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &m_window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &m_window);
    return {border, title + border, border, border};
}

} // namespace valdex
