#pragma once

#include "collector/run_archive.h"
#include "collector/run_files.h"
#include "config/config_values.h"
#include "config/last_dump.h"
#include "counts/dump_correction.h"
#include "counts/unit_frame.h"
#include "platform/clock.h"
#include "polling/poll_events.h"
#include "polling/poll_run.h"
#include "polling/run_options.h"
#include "polling/run_recorder.h"

#include <array>
#include <string>

namespace valdex {

// Keeps what each unit sent: its dump corrected from the unit's last dump, the unit's file, and
// its hours and outcome in the count archive, with the run's row there. The units that were not
// collected are recorded in the archive too, so its health counts the runs that missed them.
class DumpKeeper final {
  public:
    struct Services {
        const Clock& clock;
        PollEvents& events;
        RunFiles& files;
        // The run whose clock readings place each dump's hours.
        const PollRun& pollRun;
    };

    DumpKeeper(Services services, const ConfigValues& settings, const RunOptions& options);

    // Each unit's last dump, as valdex4.ini holds it.
    void setLastDumps(const std::array<LastDump, kUnitSlots>& lastDumps) { m_lastDump = lastDumps; }
    // The dumps a closed run saved (see SavedDumpTimes), as a fresh start would read them from
    // valdex4.ini: the next run of the session counts each unit's hours from them.
    void takeOverSavedDumps(const std::array<CalTime, kUnitSlots>& savedAt);

    // The run's row in the archive starts now; the file opens at its first use.
    void beginRun();
    // The counts are safe only when the dump was read (no format error), its file written and
    // its hours archived.
    DumpKept keep(char letter, const std::string& dumpText);
    // The unit's dump, corrected; told to the events, the log and the error text.
    DumpCorrection correct(char letter, const std::string& dumpText);
    // Returns whether the unit's file now holds the text.
    bool saveUnitFile(char letter, const std::string& text);
    // A unit that answered its call but was given up before its dump, and a known unit that did
    // not answer at all.
    void archiveUncollectedUnits();
    // Ends the run's row with the run's error text.
    void endRun();

    RunArchive& runArchive() { return m_runArchive; }

  private:
    UnitCollection newCollection(char letter, const std::string& dumpText) const;
    bool archiveReady();
    void reportArchiveProblem(const std::string& reason);
    bool archiveUnit(UnitCollection collection);
    void archiveUncollectedUnit(char letter, UnitResult result);
    // The unit's clock as this run read it (now, if it was not): the frame its labels are in
    // and its own date, which places them in their years.
    UnitFrame unitFrame(char letter) const;

    const Clock& m_clock;
    PollEvents& m_events;
    RunFiles& m_files;
    const PollRun& m_pollRun;
    const ConfigValues& m_settings;
    const RunOptions& m_options;
    std::array<LastDump, kUnitSlots> m_lastDump{};
    RunArchive m_runArchive;
};

} // namespace valdex
