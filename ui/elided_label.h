#pragma once

#include <QString>
#include <QWidget>

namespace valdex {

// One line of text that never widens its window: what does not fit is left out in the middle,
// so a long path keeps its start and its end (the device's name at the end of a
// /dev/serial/by-id path). The whole text is its tooltip.
class ElidedLabel final : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
};

} // namespace valdex
