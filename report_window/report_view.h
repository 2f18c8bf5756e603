#pragma once

#include <QString>
#include <QWidget>
#include <string>

namespace valdex {

// One view of the reports window: its controls and what it draws, the CSV of what it shows and
// the widget a PNG export pictures.
class ReportView : public QWidget {
  public:
    using QWidget::QWidget;

    // Reads the archive again for the chosen settings and redraws.
    virtual void reload() = 0;
    virtual std::string csv() const = 0;
    virtual QWidget* picture() = 0;
    // The start of an export's file name, e.g. "day-2024-05-06-all".
    virtual QString fileStem() const = 0;
};

} // namespace valdex
