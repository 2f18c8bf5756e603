#include "app/modal_run.h"
#include "platform/termination_request.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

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

bool HandlerIsDefault() {
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(TerminationRequestTest, SignalsBecomeOneCallFromTheEventLoop) {
    int calls = 0;
    valdex::TerminationRequest request([&calls] { ++calls; });
    ASSERT_TRUE(request.installed());

    std::raise(SIGTERM);
    std::raise(SIGTERM);
    EXPECT_EQ(calls, 0); // the handler itself only records the request

    EXPECT_TRUE(ProcessEventsUntil([&calls] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(TerminationRequestTest, OneAtATimeAndTheDefaultComesBack) {
    {
        valdex::TerminationRequest first([] {});
        const valdex::TerminationRequest second([] {});
        EXPECT_TRUE(first.installed());
        EXPECT_FALSE(second.installed());
        EXPECT_FALSE(HandlerIsDefault());
    }
    EXPECT_TRUE(HandlerIsDefault());
    const valdex::TerminationRequest again([] {});
    EXPECT_TRUE(again.installed());
}

// A close request ends the window's run, as SIGTERM from a newer copy does in the program.
class ModalRunTest : public testing::Test {
  protected:
    ModalRunTest() {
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
    ~ModalRunTest() override {
        m_watchdog.stop();
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QDialog m_window;
    valdex::ModalRun m_run;
    valdex::TerminationRequest m_request{[this] { m_run.requestClose(); }};
    QTimer m_watchdog;
    bool m_watchdogFired = false;
};

TEST_F(ModalRunTest, ASignalClosesTheWindowAsTheOperatorWould) {
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_TRUE(m_run.closeRequested());
    EXPECT_EQ(m_window.result(), QDialog::Rejected);
    EXPECT_FALSE(m_window.isVisible());
}

TEST_F(ModalRunTest, ASignalWhileAMessageBoxIsOpenEndsTheBoxAndTheRun) {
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

// A request taken while start-up shows a message box, before the window's run begins.
TEST_F(ModalRunTest, ARequestBeforeTheRunKeepsItFromStarting) {
    m_run.requestClose();
    m_run.exec();

    EXPECT_FALSE(m_watchdogFired);
    EXPECT_FALSE(m_window.isVisible());
}

} // namespace
