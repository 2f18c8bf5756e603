#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

class QWidget;

namespace valdex {

// Brings a top-level window onto the desktop. At its first showing the window takes its wanted
// size, fitted with the window manager's frame into the available area of its screen; the frame
// is estimated then and fitted again once the window manager has framed and mapped the window.
// A window that is to start minimised is minimised only once it has been mapped: a request made
// before that is lost, since the window manager maps the window as a normal one.
class WindowStart final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowStart)

  public:
    WindowStart(QWidget& window, QSize wanted);
    ~WindowStart() override = default;

    void minimiseWhenMapped() { m_minimise = true; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onFirstShow();
    void onMapped();
    void fitToScreen(QMargins frame);
    QMargins estimatedFrame() const;

    QWidget& m_window;
    QSize m_wanted;
    bool m_minimise = false;
    bool m_shown = false;
    bool m_mapped = false;
};

} // namespace valdex
