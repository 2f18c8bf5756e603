// Each view drawn offscreen into a PNG: the image has the size asked for and is not blank, so a
// view that silently draws nothing is caught.
#include "report_fixture.h"
#include "report_window/day_view.h"
#include "report_window/period_view.h"

#include <QImage>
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

} // namespace
} // namespace valdex::test
