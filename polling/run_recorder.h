#pragma once

#include <string>

namespace valdex {

// Who keeps the run's books for the poll run: the activity log, the error text and the units'
// data files.
class RunRecorder {
  public:
    virtual ~RunRecorder() = default;

    virtual void logText(const std::string& text) = 0;
    // Appends to the error text; the text carries its own line end.
    virtual void addErrorText(const std::string& text) = 0;
    // A unit's dump up to its prompt, to be corrected and written to the unit's file. Returns
    // whether the counts are now safe in that file.
    virtual bool keepDump(char letter, const std::string& dumpText) = 0;
};

} // namespace valdex
