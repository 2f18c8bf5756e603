#include "platform/termination_request.h"
#include "ui/window_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

// Ends a test that would otherwise hang when a run does not end; only a fault reaches it.
constexpr int kWatchdogMs = 60000;

bool ProcessEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < kWatchdogMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

using SignalHandler = void (*)(int);

SignalHandler HandlerOf(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

struct CloseSignalRow {
    const char* name;
    int signal;
};

// A newer copy's SIGTERM, Ctrl+C and a closed terminal are one and the same close request.
class CloseSignalTest : public testing::TestWithParam<CloseSignalRow> {
  protected:
    // Whatever started the test, the signal begins with its default action.
    CloseSignalTest() { std::signal(GetParam().signal, SIG_DFL); }
};

TEST_P(CloseSignalTest, SignalsBecomeOneCallFromTheEventLoop) {
    int calls = 0;
    valdex::TerminationRequest request([&calls] { ++calls; });
    ASSERT_TRUE(request.installed());

    std::raise(GetParam().signal);
    std::raise(GetParam().signal);
    EXPECT_EQ(calls, 0); // the handler itself only records the request

    EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST_P(CloseSignalTest, OneAtATimeAndTheDefaultComesBack) {
    {
        valdex::TerminationRequest first([] {});
        const valdex::TerminationRequest second([] {});
        EXPECT_TRUE(first.installed());
        EXPECT_FALSE(second.installed());
        EXPECT_NE(HandlerOf(GetParam().signal), SIG_DFL);
    }
    EXPECT_EQ(HandlerOf(GetParam().signal), SIG_DFL);
    const valdex::TerminationRequest again([] {});
    EXPECT_TRUE(again.installed());
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseSignalTest,
                         testing::Values(CloseSignalRow{"Term", SIGTERM},
                                         CloseSignalRow{"Interrupt", SIGINT},
                                         CloseSignalRow{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<CloseSignalRow>& info) {
                             return std::string(info.param.name);
                         });

struct StartedIgnoredRow {
    const char* name;
    int signal;
    bool taken;
};

// Under nohup, or as a background job of a script, the program is meant to outlive a closed
// terminal or Ctrl+C; a newer copy's close request must still reach it.
class StartedIgnoredTest : public testing::TestWithParam<StartedIgnoredRow> {
  protected:
    StartedIgnoredTest() { std::signal(GetParam().signal, SIG_IGN); }
    ~StartedIgnoredTest() override { std::signal(GetParam().signal, SIG_DFL); }
};

TEST_P(StartedIgnoredTest, OnlyTheCloseRequestOfANewerCopyIsTaken) {
    {
        const valdex::TerminationRequest request([] {});
        ASSERT_TRUE(request.installed());
        EXPECT_EQ(HandlerOf(GetParam().signal) != SIG_IGN, GetParam().taken);
    }
    EXPECT_EQ(HandlerOf(GetParam().signal), SIG_IGN);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartedIgnoredTest,
                         testing::Values(StartedIgnoredRow{"Term", SIGTERM, true},
                                         StartedIgnoredRow{"Interrupt", SIGINT, false},
                                         StartedIgnoredRow{"HangUp", SIGHUP, false}),
                         [](const testing::TestParamInfo<StartedIgnoredRow>& info) {
                             return std::string(info.param.name);
                         });

// A close request ends the window's run, as SIGTERM from a newer copy does in the program.
class WindowRunTest : public testing::Test {
  protected:
    WindowRunTest() {
        m_run.setWindow(m_window);
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            m_watchdogFired = true;
            QCoreApplication::exit(1);
        });
        m_watchdog.start(kWatchdogMs);
    }

    // QCoreApplication::exit leaves every later event loop ending at once until the
    // application's own loop has run; run it once so the next test starts clean.
    ~WindowRunTest() override {
        m_watchdog.stop();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QDialog m_window;
    valdex::WindowRun m_run;
    valdex::TerminationRequest m_request{[this] { m_run.requestClose(); }};
    QTimer m_watchdog;
    bool m_watchdogFired = false;
};

TEST_F(WindowRunTest, ASignalClosesTheWindowAsTheOperatorWould) {
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_TRUE(m_run.closeRequested());
    EXPECT_EQ(m_window.result(), QDialog::Rejected);
    EXPECT_FALSE(m_window.isVisible());
}

TEST_F(WindowRunTest, ASignalWhileAMessageBoxIsOpenEndsTheBoxAndTheRun) {
    bool boxReturned = false;
    QTimer::singleShot(0, [this, &boxReturned] {
        QMessageBox box(QMessageBox::NoIcon, "valdex4", "Failed to Open Port: /dev/ttyS0",
                        QMessageBox::Ok, &m_window);
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        box.exec();
        boxReturned = true;
    });
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_TRUE(boxReturned);
    EXPECT_EQ(m_window.result(), QDialog::Rejected);
    EXPECT_FALSE(m_window.isVisible());
}

// The operator closes the main window while the reports window is open: the run ends all the
// same, and no window was modal meanwhile, so the other one could be used.
TEST_F(WindowRunTest, ClosingTheWindowEndsTheRunWhileAnotherWindowIsOpen) {
    QWidget reports;
    reports.show();
    Qt::WindowModality modality = Qt::ApplicationModal;
    bool anyModal = true;
    QTimer::singleShot(0, [this, &modality, &anyModal] {
        modality = m_window.windowModality();
        anyModal = QApplication::activeModalWidget() != nullptr;
        m_window.close();
    });
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_FALSE(m_run.closeRequested());
    EXPECT_EQ(modality, Qt::NonModal);
    EXPECT_FALSE(anyModal);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_TRUE(reports.isVisible());
}

// A request taken while start-up shows a message box, before the window's run begins.
TEST_F(WindowRunTest, ARequestBeforeTheRunKeepsItFromStarting) {
    m_run.requestClose();
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_FALSE(m_window.isVisible());
}

} // namespace
