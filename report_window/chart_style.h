#pragma once

#include <QColor>
#include <QPalette>

class QAbstractAxis;
class QChart;
class QChartView;
class QValueAxis;

namespace valdex {

// The chart's theme follows the window's palette: dark on a dark desktop, light otherwise.
void ApplyChartTheme(QChart& chart, const QPalette& palette);

// A count axis from 0 to a round number above `highest`, whole numbers on its labels.
QValueAxis* CountAxis(long long highest);

// Attaches every series of the chart to the two axes, puts the legend below, and shows the chart
// in the view in place of its previous one, which goes.
void ShowChart(QChartView& view, QChart* chart, QAbstractAxis* xAxis, QValueAxis* yAxis);

// The fill of a weekday's bars, 0 Monday to 6 Sunday: the working days in blues, Saturday and
// Sunday apart.
QColor WeekdayColor(int weekday);

// Counted, filled and outage hours, partial days, the store hours' shading, the week average and
// the compared period.
QColor CountedColor();
QColor FilledColor();
QColor OutageColor();
QColor PartialColor();
QColor StoreHoursColor(const QPalette& palette);
QColor AverageColor(const QPalette& palette);
QColor ComparedColor(const QPalette& palette);

} // namespace valdex
