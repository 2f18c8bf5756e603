#include "app/CProcessCloser.h"
#include "app/headless_events.h"
#include "app/modal_run.h"
#include "app/program_arguments.h"
#include "collector/collector.h"
#include "collector/command_line.h"
#include "platform/clock.h"
#include "platform/leftover_temporaries.h"
#include "platform/processes.h"
#include "platform/qt_message_boxes.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_timers.h"
#include "platform/termination_request.h"
#include "ui/CMainDlg.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The program's exit statuses, as --help and the README list them.
enum ExitStatus : int {
    kEndedNormally = 0,
    kBadCommandLine = 2,
    kConfigurationUnreadable = 3,
    kPortFailed = 4,
};

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

// Answers --help, --version and a refused command line with the exit status; nothing when the
// program is to run.
std::optional<int> AnswerWithoutRunning(const valdex::ProgramArguments& arguments) {
    switch (arguments.request) {
    case valdex::ProgramRequest::Run:
        return std::nullopt;
    case valdex::ProgramRequest::ShowHelp:
        std::fputs(valdex::UsageText(), stdout);
        return kEndedNormally;
    case valdex::ProgramRequest::ShowVersion:
        std::puts("valdex4 " VALDEX4_VERSION);
        return kEndedNormally;
    case valdex::ProgramRequest::Refuse:
        std::fprintf(stderr, "valdex4: %s\n%s", arguments.reason.c_str(), valdex::UsageText());
        return kBadCommandLine;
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

// Older copies of this program are closed one per pass; each pass lists the processes afresh.
void CloseOlderCopies() {
    CProcessCloser closer;
    while (closer.CloseProcess(valdex::OwnImageName())) {
    }
}

// A rewrite that was killed leaves its temporary file behind; what cannot be removed is reported
// and the run goes on.
void RemoveLeftoversOfKilledRewrites() {
    int removed = 0;
    const valdex::FileResult result = valdex::RemoveLeftoverTemporaries(".", removed);
    if (!result.ok)
        std::fprintf(stderr, "valdex4: %s\n", result.reason.c_str());
}

// The configuration could not be read: the program ends at once, without the exit steps.
[[noreturn]] void EndWithoutExitSteps() {
    std::fflush(nullptr);
    ::_exit(kConfigurationUnreadable);
}

// An unattended run where there is no display (a scheduler on a server): the collection alone,
// on Qt's core event loop, with no window, platform plugin or fonts.
int RunWithoutWindow(char** argv, const std::string& arg2) {
    // Qt gets the program's name only: every word is the program's.
    int qtArgumentCount = 1;
    QCoreApplication application(qtArgumentCount, argv);
    CloseOlderCopies();
    RemoveLeftoversOfKilledRewrites();

    // A close request (a newer copy's SIGTERM, Ctrl+C, a closed terminal) ends the event loop;
    // the exit steps follow. It stays handled until they are done.
    valdex::TerminationRequest termination([] { QCoreApplication::exit(0); });
    valdex::SystemClock clock;
    valdex::QtSerialPort serial;
    valdex::QtTimers timers;
    valdex::HeadlessEvents events;
    valdex::Collector collector({serial, timers, clock, events}, arg2);
    if (!collector.start())
        EndWithoutExitSteps();
    QCoreApplication::exec();
    // The exit steps run as the collector is destroyed, after the status has been taken.
    return collector.portFailed() ? kPortFailed : kEndedNormally;
}

int RunWithWindow(char** argv, const std::string& commandLine) {
    UseOffscreenWithoutDisplay();
    // Qt gets the program's name only: every word is the program's, even one such as -style
    // given after "--", which Qt would take for itself.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    CloseOlderCopies();
    RemoveLeftoversOfKilledRewrites();

    // From here on a close request closes the window as the operator would. It stays handled
    // until the exit steps are done, so a second request cannot cut them short.
    valdex::ModalRun run;
    valdex::TerminationRequest termination([&run] { run.requestClose(); });

    valdex::SystemClock clock;
    valdex::QtMessageBoxes messages;
    MainDlgServices services;
    services.clock = &clock;
    services.messages = &messages;
    services.serial = std::make_unique<valdex::QtSerialPort>();
    services.timers = std::make_unique<valdex::QtTimers>();
    services.traceTimers = std::make_unique<valdex::QtTimers>();

    CMainDlg dialog(std::move(services), commandLine);
    run.setWindow(dialog);
    messages.setParent(&dialog);
    if (!dialog.OnInitDialog())
        EndWithoutExitSteps();
    run.exec();
    // The window's exit steps run as it is destroyed, after the status has been taken.
    return dialog.collector().portFailed() ? kPortFailed : kEndedNormally;
}

} // namespace

int main(int argc, char** argv) {
    const valdex::ProgramArguments arguments =
        valdex::ParseProgramArguments(ArgumentList(argc, argv));
    if (const std::optional<int> status = AnswerWithoutRunning(arguments))
        return *status;

    g_qtDefaultHandler = qInstallMessageHandler(KeepSeriousQtMessages);
    const valdex::CommandLineSplit split = valdex::SplitCommandLine(arguments.commandLine);
    const bool automatic = !split.rest.empty();
    if (automatic && !HasDisplay())
        return RunWithoutWindow(argv, split.arg2);
    return RunWithWindow(argv, arguments.commandLine);
}
