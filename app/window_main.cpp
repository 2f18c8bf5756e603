#include "app/run_exit_status.h"
#include "app/start_steps.h"
#include "collector/command_line.h"
#include "platform/clock.h"
#include "platform/qt_message_boxes.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_timer.h"
#include "platform/termination_request.h"
#include "ui/first_start.h"
#include "ui/main_dlg.h"
#include "ui/program_icon.h"
#include "ui/window_run.h"

#include <QApplication>
#include <memory>
#include <utility>

// The operator's window, loaded by valdex4 when it has a window to show. The start steps run as
// in a run without a window; the exit steps run once the window has closed.
extern "C" __attribute__((visibility("default"))) int valdex4_run_window(char** argv,
                                                                         const char* commandLine) {
    // Qt gets the program's name only: every word is the program's, even one such as -style
    // given after "--", which Qt would take for itself.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    // Message boxes are captioned with it, and every window shows the program's icon.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Valdex"));
    QApplication::setWindowIcon(valdex::ProgramIcon());
    valdex::CloseOlderCopies();
    valdex::RemoveLeftoversOfKilledRewrites();

    // From here on a close request (a newer copy's SIGTERM, Ctrl+C, a closed terminal) closes
    // the window as the operator would. It stays handled until the exit steps are done, so a
    // second request cannot cut them short.
    valdex::WindowRun run;
    valdex::TerminationRequest termination([&run] { run.requestClose(); });

    valdex::SystemClock clock;
    valdex::QtMessageBoxes messages;
    valdex::MainDlgServices services;
    services.clock = &clock;
    services.messages = &messages;
    services.serial = std::make_unique<valdex::QtSerialPort>();
    services.responseTimer = std::make_unique<valdex::QtTimer>();
    services.answerQuietTimer = std::make_unique<valdex::QtTimer>();
    services.deadlineTimer = std::make_unique<valdex::QtTimer>();
    services.autoExitTimer = std::make_unique<valdex::QtTimer>();
    services.traceRefreshTimer = std::make_unique<valdex::QtTimer>();
    services.closeRequestFd = termination.closeRequestedFd();

    // A folder without valdex4.ini leads to its creation from the example instead of a dead end.
    const valdex::CommandLineSplit words = valdex::SplitCommandLine(commandLine);
    if (!valdex::OfferFirstStart(words.manualMode, messages))
        return valdex::kConfigurationUnreadable;
    valdex::CMainDlg dialog(std::move(services), words);
    run.setWindow(dialog);
    messages.setParent(&dialog);
    // A configuration that cannot be read leaves every file as it was: no exit steps.
    if (!dialog.OnInitDialog())
        return valdex::kConfigurationUnreadable;
    run.exec();
    return valdex::RunExitStatus(dialog.finishRun());
}
