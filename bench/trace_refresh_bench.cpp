#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/main_dlg.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Prints what one received piece of text costs (cleaning, trace append, refresh) while several
// megabytes arrive. The cost per piece should stay flat however much has arrived.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    valdex::test::ScopedWorkDir workDir;
    valdex::test::FakeClock clock;
    valdex::test::RecordingMessageBoxes messages;
    auto serialPort = std::make_unique<valdex::test::FakeSerialPort>();
    valdex::test::FakeSerialPort* serial = serialPort.get();
    valdex::MainDlgServices services;
    services.clock = &clock;
    services.messages = &messages;
    services.serial = std::move(serialPort);
    services.responseTimer = std::make_unique<valdex::test::FakeTimer>();
    services.answerQuietTimer = std::make_unique<valdex::test::FakeTimer>();
    services.deadlineTimer = std::make_unique<valdex::test::FakeTimer>();
    services.autoExitTimer = std::make_unique<valdex::test::FakeTimer>();
    auto refreshTimer = std::make_unique<valdex::test::FakeTimer>();
    valdex::test::FakeTimer* traceRefreshTimer = refreshTimer.get();
    services.traceRefreshTimer = std::move(refreshTimer);
    valdex::CMainDlg dialog(std::move(services), valdex::CommandLineSplit{});

    const std::string piece = "100\t13:00\t042\r\n100\t14:00\t043\r\n100\t15:00\t044\r\n";
    constexpr int kPiecesPerStep = 2000;
    std::printf("%14s %12s %18s\n", "received bytes", "trace bytes", "us per piece");
    for (int step = 0; step < 40; ++step) {
        const auto begin = std::chrono::steady_clock::now();
        // Each piece comes after a refresh pause, so each one reaches the pane: the worst case.
        for (int index = 0; index < kPiecesPerStep; ++index) {
            serial->deliver(piece);
            traceRefreshTimer->fire();
        }
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        const double perPiece =
            std::chrono::duration<double, std::micro>(elapsed).count() / kPiecesPerStep;
        if (step % 5 == 4)
            std::printf("%14zu %12zu %18.1f\n", piece.size() * kPiecesPerStep * (step + 1),
                        dialog.traceText().size(), perPiece);
    }
    return 0;
}
