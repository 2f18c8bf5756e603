#pragma once

#include "collector/run_archive.h"
#include "config/config_values.h"
#include "config/last_dump.h"
#include "counts/dump_correction.h"
#include "counts/unit_frame.h"
#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "polling/poll_events.h"
#include "polling/poll_run.h"
#include "polling/run_recorder.h"

#include <array>
#include <string>

namespace valdex {

// One whole run of the program, without any window: the settings and records of the
// configuration file, the poll run, each dump's correction and data file, the activity log and
// the error text. Its start steps read the configuration and start the poll run; its exit steps,
// run as it is destroyed, close the port, write the error file and the run records and close
// the log. What happens is told to the events it is given.
class Collector final : public RunRecorder {
  public:
    static constexpr int kAutoExitTimer = 888;

    struct Services {
        SerialPort& serial;
        Timers& timers;
        const Clock& clock;
        PollEvents& events;
        // Readable once the program has been asked to close (-1: never): the forwarding at
        // the end watches it, as no event loop runs then.
        int closeRequestFd = -1;
    };

    // options: what the program's words ask of the run (see PollRun).
    Collector(Services services, RunOptions options);
    ~Collector() override;
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Reads the configuration and starts the poll run. Returns false when the configuration
    // could not be read; the caller then ends the program without the exit steps.
    bool start();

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

    const ConfigValues& settings() const { return m_settings; }
    const std::string& errorText() const { return m_errorText; }
    const RunOptions& options() const { return m_options; }
    // The last poll run could not start: the port could not be opened or set up.
    bool portFailed() const { return m_portFailed; }
    // Something of the last poll run was not collected: a unit gave no answer or its data was not
    // saved, a known unit was not found, or no unit answered at all.
    bool unitsNotCollected() const { return m_unitsNotCollected; }

    // Configuration file; fails with the file's reason or the first missing key.
    FileResult ReadConfigFile();
    void SaveSettingsToConfig();
    void SaveRunToConfig();
    // Activity log and error file
    bool OpenActivityLog();
    void LogText(const std::string& text);
    void WriteErrorFile();
    // Dump correction and unit data files
    DumpStatus CorrectDump(const std::string& dumpText, std::string& output);
    // Returns whether the unit's file now holds the text.
    bool SaveUnitData(char letter, const std::string& text);

    // RunRecorder
    void logText(const std::string& text) override { LogText(text); }
    void addErrorText(const std::string& text) override { m_errorText += text; }
    DumpKept keepDump(char letter, const std::string& dumpText) override;
    void notCollected(const std::string& what) override;
    void unitNotice(const std::string& what) override;

  private:
    void onTimer(int id);
    // The correction of the current unit's dump, told to the events and the log.
    DumpCorrection correctDump(const std::string& dumpText);
    // The archive's side of the run: its start, each unit's collection, the units that
    // answered but sent nothing, the run's end and the forwarding to the central archive.
    void beginArchiveRun();
    UnitCollection newCollection(char letter, const std::string& dumpText) const;
    bool archiveReady();
    void reportArchiveProblem(const std::string& reason);
    bool archiveUnit(UnitCollection collection);
    void archiveUncollectedUnits();
    void archiveUncollectedUnit(char letter, const char* outcome);
    void endArchiveRun();
    // The books of a poll run that later runs of the session build on: its uncollected units and
    // its archive row, its run records in valdex4.ini.
    void closeRunBooks();
    // What the closed run left, as a fresh start would read it from valdex4.ini.
    void takeOverRunRecords();
    void forwardToCentral();
    void reportPortFailure();
    void reportSetupFailure(const std::string& message);
    void startAutoExitTimer();
    // A new run's error text: empty, but for a log that could not be opened, which is still
    // missing.
    void startErrorText();
    void saveConfigText(const std::string& text);
    // The unit's clock as this run read it (now, if it was not): the frame its labels are in
    // and its own date, which places them in their years.
    UnitFrame unitFrame(char letter) const;

    SerialPort& m_serial;
    Timers& m_timers;
    const Clock& m_clock;
    PollEvents& m_events;
    const int m_closeRequestFd;
    const RunOptions m_options;
    ConfigValues m_settings;
    // Per unit: the last dump read from the configuration file.
    std::array<LastDump, kUnitSlots> m_lastDump{};
    std::string m_errorText;
    AppendOnlyFile m_logFile;
    // log.all could not be opened; it is not tried again on every received piece.
    bool m_logUnavailable = false;
    bool m_portFailed = false;
    bool m_unitsNotCollected = false;
    RunArchive m_runArchive;
    PollRun m_pollRun;
};

} // namespace valdex
