#pragma once

#include "config/config_values.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "polling/answer.h"
#include "polling/poll_events.h"
#include "polling/poll_state.h"
#include "polling/received_text.h"
#include "polling/run_options.h"
#include "polling/run_recorder.h"
#include "polling/run_records.h"

#include <string>

namespace valdex {

// The conversation on the line: calls each letter, reads and sets each found unit's clock, asks
// for its dump and hands the dump to the recorder; gives up on units that stop answering. It
// drives the port and timers it is given and tells its events what happened.
class PollRun {
  public:
    // The run's timers, each for one purpose; the run handles their time-outs itself.
    struct Timers {
        // The called letter or the found unit has not answered in time.
        Timer& response;
        // The line has been quiet long enough for what arrived to count as one answer.
        Timer& answerQuiet;
        // The overall deadline of the letter being called or of the found unit's conversation.
        Timer& deadline;
    };

    struct Services {
        SerialPort& serial;
        Timers timers;
        const Clock& clock;
        PollEvents& events;
        RunRecorder& recorder;
    };

    // settings: the port, line, time-out and the units known from the previous run, as the
    // owner holds them now. options: what the program's words ask of the run.
    PollRun(Services services, const ConfigValues& settings, RunOptions options);

    // Opens and sets up the port and calls unit a. Returns false when the port could not be
    // opened or set up; lastPortError() then says why.
    bool StartPollRun();
    void OnSerialEvent(unsigned events);
    void EndPollRun();
    // Compares the unit's time text with the PC's clock; true when within tolerance.
    bool ClockCheck(const std::string& unitTimeText);

    // Manual commands: bytes written as they stand, the current time set on the unit that
    // answers "T", and the loopback test of unit a.
    void sendText(const std::string& text);
    void setCurrentTime();
    void loopbackTest();

    PollState state() const { return m_state; }
    // A poll run or a loopback test holds the line. A manual clock setting does not: a unit that
    // never finishes it leaves no timer to end it.
    bool running() const { return m_state != PollState::Idle && !m_manualClockSet; }
    const RunRecords& records() const { return m_records; }
    std::string lastPortError() const { return m_serial.lastError(); }
    char unit() const { return m_unit; }

  private:
    void writeByte(char byte);
    void callLetter();
    void callNextLetter();
    void callNextLetterOrEnd();
    bool answerIsWhole() const;
    void onAnswerComplete();
    void onResponseTimeout();
    void discardAnswer();
    bool handleAnswer(const Answer& answer);
    bool inUnitConversation() const;
    void onUnitEcho();
    void readUnitClock();
    void sendNextClockCharacter();
    bool finishClockSetting();
    void finishDump();
    void showLoopbackEcho();
    void abandonUnit();
    void reportUnitError(const std::string& message, const std::string& reason = {});
    void reportUnitsSummary();
    void reportLetters(const std::string& heading, const std::string& letters, Severity severity);
    void onDeadline();
    void onPortLost(const std::string& portName);

    SerialPort& m_serial;
    Timers m_timers;
    const Clock& m_clock;
    PollEvents& m_events;
    RunRecorder& m_recorder;
    const ConfigValues& m_settings;
    const RunOptions m_options;
    RunRecords m_records;

    PollState m_state = PollState::Idle;
    bool m_pollRunEnded = false;
    char m_unit = kFirstUnit;
    int m_retriesLeft = 3;
    bool m_manualClockSet = false;
    bool m_clockOk = false;
    int m_clockErrorMin = 0;
    int m_maxClockErrorMin = 5;
    std::string m_clockSetText;
    int m_clockSetPos = 0;
    // Everything received since the last command of the conversation.
    std::string m_rxText;
    // Received bytes become text the same way whatever reads they came in.
    ReceivedTextCleaner m_rxCleaner;
    // The answer arriving now, complete once the line falls quiet.
    Answer m_answer;
};

} // namespace valdex
