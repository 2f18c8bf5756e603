#include "app/CProcessCloser.h"
#include "app/modal_run.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "platform/qt_message_boxes.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_timers.h"
#include "platform/termination_request.h"
#include "ui/CMainDlg.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "Usage: valdex4 [word [word]]\n"
    "Collects the hourly counts of the door units on the configured serial line.\n"
    "Run it in the folder that holds valdex4.ini; the unit files a.txt..p.txt, error.txt and\n"
    "log.all are written there.\n"
    "  no words        one poll run, then the window stays open for manual work\n"
    "  any words       start minimised\n"
    "  x WORD          quit after the poll run; WORD 2 stores the raw dump text uncorrected\n"
    "  --help          this text\n"
    "  --version       the version\n";

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            line += ' ';
        line += argv[index];
    }
    return line;
}

// A scheduler may start the program on a machine with no desktop.
void UseOffscreenWithoutDisplay() {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Older copies of this program are closed one per pass; each pass lists the processes afresh.
void CloseOlderCopies() {
    CProcessCloser closer;
    while (closer.CloseProcess(valdex::OwnImageName())) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("valdex4 0.1");
        return 0;
    }
    const std::string commandLine = JoinArguments(argc, argv);
    UseOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    CloseOlderCopies();

    // From here on a newer copy's close request closes the window as the operator would. It stays
    // handled until the exit steps are done, so a second request cannot cut them short.
    valdex::ModalRun run;
    valdex::TerminationRequest termination([&run] { run.requestClose(); });

    valdex::SystemClock clock;
    valdex::QtMessageBoxes messages;
    MainDlgServices services;
    services.clock = &clock;
    services.messages = &messages;
    services.serial = std::make_unique<valdex::QtSerialPort>();
    services.timers = std::make_unique<valdex::QtTimers>();

    CMainDlg dialog(std::move(services), commandLine);
    run.setWindow(dialog);
    messages.setParent(&dialog);
    if (!dialog.OnInitDialog()) {
        // The configuration could not be read: end at once, without the exit steps.
        std::fflush(nullptr);
        ::_exit(0);
    }
    run.exec();
    return 0;
}
