// Each view drawn offscreen into a PNG: the image has the size asked for and is not blank, so a
// view that silently draws nothing is caught; and the Day view draws an outage hour as one.
#include "report_fixture.h"
#include "report_window/chart_style.h"
#include "report_window/day_view.h"
#include "report_window/period_view.h"

#include <QChartView>
#include <QImage>
#include <QLegendMarker>
#include <QScatterSeries>
#include <set>

namespace valdex::test {
namespace {

// The distinct colours of the image, up to `enough`.
std::size_t ColoursOf(const QImage& image, std::size_t enough) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < enough; y += 2) {
        for (int x = 0; x < image.width() && colours.size() < enough; x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

using ReportRenderTest = ReportFixture;

TEST_F(ReportRenderTest, EveryViewDrawsAPictureOfItsSize) {
    const struct {
        ReportWindow::View view;
        const char* file;
    } views[] = {{ReportWindow::View::Day, "day.png"},
                 {ReportWindow::View::Period, "period.png"},
                 {ReportWindow::View::Units, "units.png"}};
    ReportWindow& shown = window();
    shown.resize(900, 600);
    shown.show();
    shown.dayView().showDay("2024-05-06", 0);
    shown.periodView().showPeriod("2024-04-22", "2024-05-06", 0, Comparison::LastWeek);
    for (const auto& view : views) {
        SCOPED_TRACE(view.file);
        shown.showView(view.view);
        ASSERT_TRUE(shown.savePng(QString::fromLatin1(view.file)).isEmpty());
        const QImage image(QString::fromLatin1(view.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 600);
        EXPECT_GE(image.height(), 350);
        EXPECT_LE(image.width(), 900);
        EXPECT_LE(image.height(), 600);
        // Bars, text and lines in their colours; a blank view has one or two.
        EXPECT_GE(ColoursOf(image, 12), 12u);
    }
}

// Unit a's first collection left a power outage at 07:00 with no count: its bar is empty, so
// the hour shows by its mark, in the outage colour where the chart places hour 7 at 0, and the
// legend names it. Before, the hour was drawn as 255 visitors counted.
TEST_F(ReportRenderTest, TheDayViewDrawsAnOutageHourInItsOwnColour) {
    ReportWindow& shown = window();
    shown.resize(900, 600);
    shown.show();
    DayView& day = shown.dayView();
    day.showDay("2024-05-06", 'a');
    shown.showView(ReportWindow::View::Day);
    auto* view = qobject_cast<QChartView*>(day.picture());
    ASSERT_NE(view, nullptr);
    QChart* chart = day.chart();
    QScatterSeries* outages = nullptr;
    for (QAbstractSeries* series : chart->series()) {
        if (series->name() == QStringLiteral("Outage hour"))
            outages = qobject_cast<QScatterSeries*>(series);
    }
    ASSERT_NE(outages, nullptr);
    const QImage image = view->grab().toImage();

    // Inside the mark, just above the axis it sits on.
    const QPoint mark =
        view->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(7, 0), outages))) -
        QPoint(0, 2);
    EXPECT_EQ(image.pixelColor(mark), OutageColor());
    const QPoint counted =
        view->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(8, 10), outages)));
    EXPECT_EQ(image.pixelColor(counted), CountedColor());
    bool named = false;
    for (QLegendMarker* marker : chart->legend()->markers())
        named = named || (marker->label() == QStringLiteral("Power outage") && marker->isVisible());
    EXPECT_TRUE(named);
}

} // namespace
} // namespace valdex::test
