#pragma once

#include "report_context.h"
#include "report_view.h"
#include "reports/period_series.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <optional>

namespace valdex {

// Daily totals over a range of dates, the same weekday in the same colour across the weeks and
// partial days apart, each week's average of its whole days drawn across it, and the same range
// a week or a year earlier laid over.
class PeriodView final : public ReportView {
    Q_OBJECT

  public:
    // The longest range the chart draws, in days.
    static constexpr int kMaxShownDays = 366;

    explicit PeriodView(const ReportContext& context, QWidget* parent = nullptr);

    void reload() override;
    std::string csv() const override;
    QWidget* picture() override { return m_view; }
    QString fileStem() const override;

    // Chooses the range, the unit (0: all doors) and the comparison, and reloads.
    void showPeriod(const std::string& fromDate, const std::string& toDate, char unit,
                    Comparison comparison);
    const PeriodSeries& series() const { return m_series; }
    // The compared range's bars, date for date; empty without a comparison.
    const PeriodSeries& compared() const { return m_compared; }
    Comparison comparison() const;
    QChart* chart() const { return m_view->chart(); }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    PeriodSeries readPeriod(const std::string& from, const std::string& to, QString& problem) const;
    StoreHours storeHours() const;
    void draw();

    const ReportContext& m_context;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_unit;
    QComboBox* m_comparison;
    QLabel* m_problem;
    QChartView* m_view;
    PeriodSeries m_series;
    PeriodSeries m_compared;
    char m_shownUnit = 0;
};

} // namespace valdex
