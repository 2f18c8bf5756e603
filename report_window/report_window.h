#pragma once

#include "report_context.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <string>

namespace valdex {

class DayView;
class PeriodView;
class ReportView;
class UnitsView;

// Why an export failed; empty when it succeeded.
using ExportProblem = QString;

// The reports window: a day's hours, a period's days and the units table, read from the count
// archive, with their data exported as CSV and their picture as PNG. It remembers its size and
// last view in the user's configuration folder. It only reads.
class ReportWindow final : public QWidget {
    Q_OBJECT

  public:
    enum class View { Day, Period, Units };

    // The context must outlive the window. The views start on the last archived date.
    explicit ReportWindow(const ReportContext& context, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // Shows the day view of the last archived date for one unit (0: all doors).
    void showUnit(char unit);
    void showView(View view);
    View currentView() const;

    DayView& dayView() const { return *m_day; }
    PeriodView& periodView() const { return *m_period; }
    UnitsView& unitsView() const { return *m_units; }

    // What the export buttons write, after asking for the file.
    ExportProblem saveCsv(const QString& path) const;
    ExportProblem savePng(const QString& path) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    ReportView& current() const;
    void loadCurrent();
    void exportShownCsv();
    void exportShownPng();
    void exportFile(const QString& kind, const QString& filter,
                    ExportProblem (ReportWindow::*save)(const QString&) const);
    void restoreSettings();
    void saveSettings() const;

    std::string m_lastDate;
    QTabWidget* m_tabs;
    DayView* m_day;
    PeriodView* m_period;
    UnitsView* m_units;
    std::array<bool, 3> m_loaded{};
    QLabel* m_status;
    QPushButton* m_csvButton;
    QPushButton* m_pngButton;
};

} // namespace valdex
