#pragma once

#include <string>

namespace valdex {

// Whether a unit's counts are now safe in its file and the archive; if not, why, in words for
// standard error when it has not been told there already (a dump that could not be read).
struct DumpKept {
    bool saved = false;
    std::string reason;
};

// Who keeps the run's books for the poll run: the activity log, the error text and the units'
// data files.
class RunRecorder {
  public:
    virtual ~RunRecorder() = default;

    virtual void logText(const std::string& text) = 0;
    // Appends to the error text; the text carries its own line end.
    virtual void addErrorText(const std::string& text) = 0;
    // A unit's dump up to its prompt, to be corrected and written to the unit's file.
    virtual DumpKept keepDump(char letter, const std::string& dumpText) = 0;
    // Something of this run was not collected, told once as it happens, in one line for
    // standard error: "unit c: NO ANSWER", "unit d was not found", "No Units Found".
    virtual void notCollected(const std::string& what) = 0;
    // A line for standard error about the units that is no failure: "unit g is new".
    virtual void unitNotice(const std::string& what) = 0;
};

} // namespace valdex
