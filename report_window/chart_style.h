#pragma once

#include <QColor>
#include <QPalette>

class QChart;

namespace valdex {

// The chart's theme follows the window's palette: dark on a dark desktop, light otherwise.
void ApplyChartTheme(QChart& chart, const QPalette& palette);

// The fill of a weekday's bars, 0 Monday to 6 Sunday: the working days in blues, Saturday and
// Sunday apart.
QColor WeekdayColor(int weekday);

// Counted and filled hours, the store hours' shading, the week average and the compared period.
QColor CountedColor();
QColor FilledColor();
QColor StoreHoursColor(const QPalette& palette);
QColor AverageColor(const QPalette& palette);
QColor ComparedColor(const QPalette& palette);

} // namespace valdex
