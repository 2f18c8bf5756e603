#include "app/archive_commands.h"
#include "app/headless_events.h"
#include "app/program_arguments.h"
#include "app/run_exit_status.h"
#include "app/start_steps.h"
#include "app/window_module.h"
#include "collector/collector.h"
#include "platform/clock.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_timer.h"
#include "platform/termination_request.h"
#include "platform/work_folder.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

// Answers --help, --version, a refused command line and the archive's commands with the exit
// status; nothing when the program is to run.
std::optional<int> AnswerWithoutRunning(const valdex::ProgramArguments& arguments) {
    switch (arguments.request) {
    case valdex::ProgramRequest::Run:
    case valdex::ProgramRequest::ShowReports:
        return std::nullopt;
    case valdex::ProgramRequest::ShowHelp:
        std::fputs(valdex::UsageText(), stdout);
        return valdex::kEndedNormally;
    case valdex::ProgramRequest::ShowVersion:
        std::puts("valdex4 " VALDEX4_VERSION);
        return valdex::kEndedNormally;
    case valdex::ProgramRequest::Refuse:
        std::fprintf(stderr, "valdex4: %s\n%s", arguments.reason.c_str(), valdex::UsageText());
        return valdex::kBadCommandLine;
    case valdex::ProgramRequest::ExportCsv:
        return valdex::ExportArchiveAsCsv(arguments.csvPath, arguments.filter);
    case valdex::ProgramRequest::ImportUnitFiles:
        return valdex::ImportUnitFilesIntoArchive();
    }
    return std::nullopt;
}

// A scheduled run's standard error is a file that nobody reads at once; Qt's own debug, info and
// warning messages (such as the missing XDG_RUNTIME_DIR of a cron job) would pile up in it. Only
// its critical and fatal messages are kept; the program's own reasons do not go through Qt.
QtMessageHandler g_qtDefaultHandler = nullptr;

void KeepSeriousQtMessages(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        g_qtDefaultHandler(type, context, message);
}

bool HasDisplay() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The window started where there is no desktop draws offscreen.
void UseOffscreenWithoutDisplay() {
    if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// An unattended run where there is no display (a scheduler on a server): the collection alone,
// on Qt's core event loop, with no window, platform plugin or fonts.
int RunWithoutWindow(char** argv, valdex::RunOptions options) {
    // Qt gets the program's name only: every word is the program's.
    int qtArgumentCount = 1;
    QCoreApplication application(qtArgumentCount, argv);
    valdex::CloseOlderCopies();
    valdex::RemoveLeftoversOfKilledRewrites();

    // A close request (a newer copy's SIGTERM, Ctrl+C, a closed terminal) ends the event loop;
    // the exit steps follow. It stays handled until they are done, so a second request cannot
    // cut them short; the forwarding among them watches for it.
    valdex::TerminationRequest termination([] { QCoreApplication::exit(0); });
    // One word would keep the window open for manual work after the run; there is none.
    if (!options.quitAfterRun)
        std::fputs("valdex4: no display, so the run ends after its poll run instead of staying "
                   "open for manual work\n",
                   stderr);
    valdex::SystemClock clock;
    valdex::QtSerialPort serial;
    valdex::QtTimer responseTimer;
    valdex::QtTimer answerQuietTimer;
    valdex::QtTimer deadlineTimer;
    valdex::QtTimer autoExitTimer;
    valdex::HeadlessEvents events;
    valdex::Collector collector({serial,
                                 {responseTimer, answerQuietTimer, deadlineTimer},
                                 autoExitTimer,
                                 clock,
                                 events,
                                 termination.closeRequestedFd()},
                                options);
    // A configuration that cannot be read leaves every file as it was: no exit steps.
    if (!collector.start())
        return valdex::kConfigurationUnreadable;
    QCoreApplication::exec();
    return valdex::RunExitStatus(collector.finish());
}

// The reports window only reads the archive: no takeover, no poll run, nothing written. Without
// a display it would wait unseen for ever, so it refuses instead.
int ShowReports(char** argv) {
    if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fputs("valdex4: --report needs a display (DISPLAY or WAYLAND_DISPLAY is not set)\n",
                   stderr);
        return valdex::kWindowUnavailable;
    }
    return valdex::RunReportModule(argv);
}

// What the arguments ask for, in the working folder; the exit status.
int Answer(char** argv, const valdex::ProgramArguments& arguments) {
    if (const std::optional<int> status = AnswerWithoutRunning(arguments))
        return *status;
    if (arguments.request == valdex::ProgramRequest::ShowReports)
        return ShowReports(argv);

    g_qtDefaultHandler = qInstallMessageHandler(KeepSeriousQtMessages);
    if (!arguments.words.manualMode && !HasDisplay())
        return RunWithoutWindow(argv, arguments.words.options);
    UseOffscreenWithoutDisplay();
    return valdex::RunWindowModule(argv, arguments.commandLine);
}

// A window for an operator, who may have started it from the desktop's menu and then sees no
// standard error.
bool OpensWindow(const valdex::ProgramArguments& arguments) {
    const bool manual =
        arguments.request == valdex::ProgramRequest::Run && arguments.words.manualMode;
    return HasDisplay() && (manual || arguments.request == valdex::ProgramRequest::ShowReports);
}

// --folder DIR: the program works in DIR from here on. A folder that cannot be entered ends it
// before any file is read or written, with the reason on standard error and, for a window, in a
// message box.
std::optional<int> EnterRequestedFolder(char** argv, const valdex::ProgramArguments& arguments) {
    if (arguments.folder.empty())
        return std::nullopt;
    const valdex::FileResult entered = valdex::EnterFolder(arguments.folder);
    if (entered.ok)
        return std::nullopt;
    std::fprintf(stderr, "valdex4: --folder %s\n", entered.reason.c_str());
    if (OpensWindow(arguments))
        valdex::ShowStartProblem(argv, "Valdex cannot work in the folder given with --folder",
                                 entered.reason);
    return valdex::kFolderUnusable;
}

} // namespace

int main(int argc, char** argv) {
    const valdex::ProgramArguments arguments =
        valdex::ParseProgramArguments(ArgumentList(argc, argv));
    if (const std::optional<int> status = EnterRequestedFolder(argv, arguments))
        return *status;
    // A collection and an import write the folder's files; in a folder shared through its group
    // the files stay writable for the others, also those a killed run left.
    const bool writesFiles = arguments.request == valdex::ProgramRequest::Run ||
                             arguments.request == valdex::ProgramRequest::ImportUnitFiles;
    if (writesFiles)
        valdex::ShareFilesWithFolderGroup();
    const int status = Answer(argv, arguments);
    if (writesFiles)
        valdex::ShareFilesWithFolderGroup();
    return status;
}
