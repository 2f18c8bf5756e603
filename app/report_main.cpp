#include "app/start_steps.h"
#include "config/problem_report.h"
#include "report_window/report_launcher.h"
#include "ui/program_icon.h"

#include <QApplication>

// The reports window on its own (valdex4 --report), loaded by valdex4 from the window module.
// It reads the working folder's archive and valdex4.ini and writes neither; no older copy is
// asked to close. An archive that cannot be read is shown in the window, told on standard error
// and ends the program with its own status.
extern "C" __attribute__((visibility("default"))) int valdex4_run_report(char** argv) {
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Valdex"));
    QApplication::setWindowIcon(valdex::ProgramIcon());
    valdex::ReportLauncher launcher;
    launcher.show();
    const std::string problem = launcher.archiveProblem();
    if (!problem.empty())
        valdex::ReportProblem(problem);
    QApplication::exec();
    return problem.empty() ? valdex::kEndedNormally : valdex::kArchiveFailed;
}
