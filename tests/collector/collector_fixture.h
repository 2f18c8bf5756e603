#pragma once

#include "collector/collector.h"
#include "platform/local_time.h"
#include "polling/unit_clock.h"
#include "tests/support/calendar.h"
#include "tests/support/config_file_text.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace valdex::test {

// A collector in a scratch working folder, on a serial line, timers and clock held in memory.
// The collector is declared last, so it goes while the fakes and the working folder still exist.
class CollectorTest : public ::testing::Test {
  protected:
    Collector& makeCollector(const std::string& arg2 = "") {
        collector = std::make_unique<Collector>(
            Collector::Services{serial,
                                {responseTimer, answerQuietTimer, deadlineTimer},
                                autoExitTimer,
                                clock,
                                events},
            RunOptionsFromSecondWord(arg2));
        return *collector;
    }

    // Writes valdex4.ini from the overrides, then makes and starts the collector.
    void startWith(const ConfigOverrides& overrides, const std::string& arg2 = "") {
        WriteTextFile("valdex4.ini", ConfigFileText(overrides));
        ASSERT_TRUE(makeCollector(arg2).start());
    }

    // The exit steps, then the collector goes.
    void exitRun() {
        collector->finish();
        collector.reset();
    }

    // The line carries one answer, then falls quiet.
    void answer(const std::string& bytes) {
        serial.deliver(bytes);
        answerQuietTimer.fire();
    }

    // Letters go unanswered until `letter` is called.
    void scanTo(char letter) {
        for (int calls = 0; calls < 80 && collector->pollRun().unit() != letter; ++calls)
            responseTimer.fire();
        ASSERT_EQ(collector->pollRun().unit(), letter);
        ASSERT_EQ(serial.written.back(), letter);
    }

    // The called unit echoes its letter, reports a clock that agrees with the PC, echoes each
    // character of its new time and gives its prompt; it is then asked for its dump.
    void answerCallAndClock(char letter) {
        answer(std::string("\r\n") + letter + ">");
        answer(std::string("T").append(FormatUnitTime(ToLocalFields(clock.time))).append("\r\n?"));
        for (int echoed = 1; echoed < 14; ++echoed)
            answer(std::string(1, serial.written.back()));
        answer(std::string(1, serial.written.back()) + "\r\n>");
        ASSERT_EQ(collector->pollRun().state(), PollState::Dump);
    }

    // The called unit is found, has its clock set and sends its dump.
    void collectUnit(char letter, const std::string& dumpText) {
        ASSERT_NO_FATAL_FAILURE(answerCallAndClock(letter));
        answer(dumpText);
    }

    // The called unit echoes its letter and then stays silent until it is given up.
    void unitFallsSilent(char letter) {
        answer(std::string("\r\n") + letter + ">");
        responseTimer.fire();
    }

    // Whether any of the collection's timers runs.
    bool anyTimerRuns() const {
        return responseTimer.isActive() || answerQuietTimer.isActive() ||
               deadlineTimer.isActive() || autoExitTimer.isActive();
    }

    // What log.all has gained beyond its first `mark` bytes.
    static std::string loggedSince(std::size_t mark) {
        const std::string log = ReadTextFile("log.all");
        return log.size() > mark ? log.substr(mark) : std::string();
    }

    // What log.all holds after its start banner.
    static std::string loggedAfterBanner() {
        const std::string log = ReadTextFile("log.all");
        const std::string bannerEnd = "====================\r\n";
        const auto end = log.find(bannerEnd);
        return end == std::string::npos ? log : log.substr(end + bannerEnd.size());
    }

    ScopedWorkDir workDir;
    FakeClock clock;
    FakeSerialPort serial;
    FakeTimer responseTimer;
    FakeTimer answerQuietTimer;
    FakeTimer deadlineTimer;
    FakeTimer autoExitTimer;
    RecordingPollEvents events;
    std::unique_ptr<Collector> collector;
};

} // namespace valdex::test
