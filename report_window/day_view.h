#pragma once

#include "report_context.h"
#include "report_view.h"
#include "reports/day_series.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

namespace valdex {

// The hours of one date as bars in time order, for one door or all doors summed, with the store
// hours shaded, and the hours the correction filled or merged and those with a power outage each
// in a colour and a mark of their own.
// A day of a clock change has 23 or 25 bars; the axis labels are the bars'.
class DayView final : public ReportView {
    Q_OBJECT

  public:
    explicit DayView(const ReportContext& context, QWidget* parent = nullptr);

    void reload() override;
    std::string csv() const override;
    QWidget* picture() override { return m_view; }
    QString fileStem() const override;

    // Chooses the date and the unit (0: all doors) and reloads.
    void showDay(const std::string& date, char unit);
    const DaySeries& series() const { return m_series; }
    QChart* chart() const { return m_view->chart(); }
    // What a hover over the bar shows; bars count from 0 in time order.
    QString tipFor(int index) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void draw();

    const ReportContext& m_context;
    QDateEdit* m_date;
    QComboBox* m_unit;
    QLabel* m_problem;
    QChartView* m_view;
    DaySeries m_series;
    std::string m_shownDate;
    char m_shownUnit = 0;
};

} // namespace valdex
