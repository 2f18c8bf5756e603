#include "report_window/day_view.h"
#include "report_window/period_view.h"
#include "report_window/report_context.h"
#include "report_window/report_window.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

// Draws the reports window of the working folder's count archive, offscreen, once per view, into
// OUTDIR/report-day.png, report-period.png and report-units.png: the README's pictures. The day
// is the last archived date, the period the three weeks up to it laid over the week before.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-screenshots OUTDIR\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // The window's remembered size and view stay out of the pictures and the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    valdex::CountArchive archive;
    valdex::ReportContext context;
    ReadStoreHours(context);
    OpenReportArchive(archive, context);
    std::string first;
    std::string last;
    if (!context.archiveProblem.empty() || !archive.readDateSpan(first, last).ok || last.empty()) {
        std::fprintf(stderr, "report-screenshots: no archived hours here: %s\n",
                     context.archiveProblem.c_str());
        return 1;
    }
    context.today = last;
    valdex::ReportWindow window(context);
    window.resize(1000, 620);
    window.show();
    window.dayView().showDay(last, 0);
    window.periodView().showPeriod(valdex::ShiftDate(last, -20), last, 0,
                                   valdex::Comparison::LastWeek);
    const struct {
        valdex::ReportWindow::View view;
        const char* file;
    } views[] = {{valdex::ReportWindow::View::Day, "report-day.png"},
                 {valdex::ReportWindow::View::Period, "report-period.png"},
                 {valdex::ReportWindow::View::Units, "report-units.png"}};
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const auto& view : views) {
        window.showView(view.view);
        const QString path = out.filePath(QString::fromLatin1(view.file));
        if (!window.grab().save(path, "PNG")) {
            std::fprintf(stderr, "report-screenshots: cannot write %s\n",
                         path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
