/*
 * Gives the Qt charts their shared look and puts a finished chart into its view. Some colours
 * depend on the palette passed in and are fixed when asked for, so a view has to draw again when
 * its palette changes. ShowChart comes last, once the chart holds its series.
 */
#include "chart_style.h"

#include <QChart>
#include <QChartView>
#include <QValueAxis>
#include <algorithm>
#include <array>

namespace valdex {
namespace {

// Lightness runs from 0 to 255, so 128 is the middle.
bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

void ApplyChartTheme(QChart& chart, const QPalette& palette) {
    // The theme sets its own brushes and colours, so it has to come before the ones below.
    chart.setTheme(IsDark(palette) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart.setBackgroundBrush(palette.color(QPalette::Base));
    chart.setTitleBrush(palette.color(QPalette::Text));
    chart.legend()->setLabelColor(palette.color(QPalette::Text));
}

QValueAxis* CountAxis(long long highest) {
    auto* axis = new QValueAxis;
    // At least 4 and a tenth of headroom: 0 gives a range up to 4.4, 100 one up to 110, before the
    // rounding to nice numbers.
    axis->setRange(0, static_cast<qreal>(std::max<long long>(highest, 4)) * 1.1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// Takes a new chart with its series already added; a series added later would have no axes. The
// axes must belong to the chart before a series can attach to them.
void ShowChart(QChartView& view, QChart* chart, QAbstractAxis* xAxis, QValueAxis* yAxis) {
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The view takes over the new chart and hands the old one back to the caller, so it is deleted
    // here. Passing the chart already shown would delete it.
    QChart* old = view.chart();
    view.setChart(chart);
    delete old;
}

// Counts from 0, unlike the portal's WeekdayColour, which counts from 1; other numbers give grey.
QColor WeekdayColor(int weekday) {
    static const std::array<QColor, 7> kColors = {
        QColor(0x4e, 0x79, 0xa7), QColor(0x59, 0x8f, 0xc4), QColor(0x76, 0xa5, 0xd0),
        QColor(0x3b, 0x6a, 0x93), QColor(0x2f, 0x5a, 0x80), QColor(0xe1, 0x57, 0x59),
        QColor(0xf2, 0x8e, 0x2b)};
    return weekday >= 0 && weekday < 7 ? kColors[static_cast<std::size_t>(weekday)]
                                       : QColor(Qt::gray);
}

QColor CountedColor() {
    return {0x4e, 0x79, 0xa7};
}

QColor FilledColor() {
    return {0xf2, 0x8e, 0x2b};
}

QColor OutageColor() {
    return {0xc6, 0x28, 0x28};
}

QColor PartialColor() {
    return {0x9e, 0x9e, 0x9e};
}

// Nearly transparent, so that the grid shows through the band.
QColor StoreHoursColor(const QPalette& palette) {
    QColor color = IsDark(palette) ? QColor(0xff, 0xff, 0xff) : QColor(0x59, 0xa1, 0x4f);
    color.setAlpha(IsDark(palette) ? 28 : 40);
    return color;
}

QColor AverageColor(const QPalette& palette) {
    return IsDark(palette) ? QColor(0xff, 0xff, 0xff) : QColor(0x20, 0x20, 0x20);
}

QColor ComparedColor(const QPalette& palette) {
    return IsDark(palette) ? QColor(0xc2, 0xa5, 0xcf) : QColor(0x7b, 0x32, 0x94);
}

} // namespace valdex
