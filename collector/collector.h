#pragma once

#include "collector/dump_keeper.h"
#include "collector/run_files.h"
#include "collector/run_outcome.h"
#include "config/config_values.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "polling/poll_events.h"
#include "polling/poll_run.h"
#include "polling/run_recorder.h"

#include <string>

namespace valdex {

// One whole run of the program, without any window. It coordinates the run's parts: the
// configuration store (valdex4.ini), the poll run on the line, the dump keeper (corrections, unit
// files and the count archive), the run's files (log.all and the error text) and the forwarding
// to the central archive. start() reads the configuration and starts the poll run; finish() runs
// the exit steps. What happens is told to the events it is given.
class Collector final : public RunRecorder {
  public:
    struct Services {
        SerialPort& serial;
        PollRun::Timers pollTimers;
        // With AUTO_EXIT, ends the program AUTO_EXIT_INT minutes after its start.
        Timer& autoExitTimer;
        const Clock& clock;
        PollEvents& events;
        // Readable once the program has been asked to close (-1: never): the forwarding at
        // the end watches it, as no event loop runs then.
        int closeRequestFd = -1;
    };

    // options: what the program's words ask of the run (see PollRun).
    Collector(Services services, RunOptions options);
    // Releases the archive and the log; the exit steps are finish()'s.
    ~Collector() override = default;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Reads the configuration and starts the poll run. Returns false when the configuration
    // could not be read; the caller then ends the program without finish().
    bool start();

    // The exit steps, in their order, once a started run has ended (the event loop has
    // stopped): the port closes, the units not collected are archived as such, error.txt is
    // written, the run records go into valdex4.ini, the archive's run row ends, the hours are
    // forwarded to the central archive and the log closes. A later call repeats nothing.
    RunOutcome finish();

    // Collect Now: a new poll run, when none is going. The previous run's books are closed
    // first (its unanswered units, its run records in valdex4.ini, its archive row), so the new
    // run counts each unit's hours from the last dump the previous run saved and collecting again
    // at once repeats nothing. The port is opened when it is not open (the operator may have
    // fixed the settings). The error text, and so error.txt at exit, holds the new run's lines.
    // Returns false when the run cannot start: a poll run or a loopback test is going, or the
    // port cannot be opened or set up; the events are told why.
    bool collectNow();

    // Settings chosen by the operator: checked, applied to the open port and saved. A port or
    // line that cannot be set up is refused with a message and the system's reason, as are store
    // hours that end before they start. True when the port is open and set up as chosen.
    bool applySettings(const ConfigValues& chosen);

    // The conversation, for the manual commands and the state the window shows.
    PollRun& pollRun() { return m_pollRun; }
    const PollRun& pollRun() const { return m_pollRun; }
    DumpKeeper& dumpKeeper() { return m_dumpKeeper; }

    const ConfigValues& settings() const { return m_settings; }
    const std::string& errorText() const { return m_files.errorText(); }
    const RunOptions& options() const { return m_options; }
    // What the last poll run has come to so far.
    RunOutcome outcome() const;

    // RunRecorder
    void logText(const std::string& text) override { m_files.log(text); }
    void addErrorText(const std::string& text) override { m_files.addError(text); }
    DumpKept keepDump(char letter, const std::string& dumpText) override;
    void notCollected(const std::string& what) override;
    void unitNotice(const std::string& what) override;

  private:
    // Settings and last dumps from valdex4.ini, and the log they ask for.
    FileResult readConfig();
    void saveSettings();
    // The books of a poll run that later runs of the session build on: its uncollected units and
    // its archive row, its run records in valdex4.ini.
    void closeRunBooks();
    void takeOverRunRecords();
    void forwardToCentral();
    void reportPortFailure();
    void reportSetupFailure(const std::string& message);
    void startAutoExitTimer();

    SerialPort& m_serial;
    Timer& m_autoExitTimer;
    const Clock& m_clock;
    PollEvents& m_events;
    const int m_closeRequestFd;
    const RunOptions m_options;
    ConfigValues m_settings;
    bool m_portFailed = false;
    bool m_unitsNotCollected = false;
    bool m_finished = false;
    RunFiles m_files;
    PollRun m_pollRun;
    DumpKeeper m_dumpKeeper;
};

} // namespace valdex
