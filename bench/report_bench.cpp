#include "report_window/report_context.h"
#include "report_window/report_window.h"
#include "ten_year_archive.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds the ten-year archive of 16 units in a scratch folder, then opens the reports window on
// it again and again, offscreen, starting on each view in turn; prints the median time from
// opening the archive to the window drawn.

namespace {

using namespace valdex;
using Steady = std::chrono::steady_clock;

constexpr int kRepeats = 7;

// Opens the archive and the window on `view` and draws it; the milliseconds it took.
double OpenMs(ReportWindow::View view) {
    QSettings settings(QStringLiteral("valdex"), QStringLiteral("reports"));
    settings.setValue(QStringLiteral("view"), static_cast<int>(view));
    settings.sync();
    const Steady::time_point begin = Steady::now();
    CountArchive archive;
    ReportContext context;
    context.today = "2023-12-31";
    OpenReportArchive(archive, context);
    if (!context.archiveProblem.empty()) {
        std::fprintf(stderr, "report_bench: %s\n", context.archiveProblem.c_str());
        std::exit(1);
    }
    ReportWindow window(context);
    window.show();
    window.grab();
    const double ms = std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
    window.hide();
    return ms;
}

double MedianOpenMs(ReportWindow::View view) {
    std::vector<double> times;
    times.reserve(kRepeats);
    for (int index = 0; index < kRepeats; ++index)
        times.push_back(OpenMs(view));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "report_bench: no scratch folder\n");
        return 1;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    {
        CountArchive archive;
        bench::Check(archive.open("counts.sqlite"));
        const Steady::time_point begin = Steady::now();
        const std::int64_t rows = bench::FillTenYears(archive);
        std::printf("fill:            %lld hours in %.1f s\n", static_cast<long long>(rows),
                    std::chrono::duration<double>(Steady::now() - begin).count());
    }
    const struct {
        ReportWindow::View view;
        const char* name;
    } views[] = {{ReportWindow::View::Day, "day"},
                 {ReportWindow::View::Period, "period"},
                 {ReportWindow::View::Units, "units"}};
    for (const auto& view : views)
        std::printf("open on %-7s  %.0f ms median of %d (archive opened, window drawn)\n",
                    view.name, MedianOpenMs(view.view), kRepeats);
    return 0;
}
