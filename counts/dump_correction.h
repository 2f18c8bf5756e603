#pragma once

#include "correction.h"
#include "output_lines.h"
#include "severity.h"
#include "shift_hours.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace valdex {

enum class DumpStatus { TooShort, Rejected, Corrected };

// Everything one dump's correction produces, for the main window to apply.
struct DumpCorrection {
    DumpStatus status = DumpStatus::TooShort;
    std::string output;    // the head, then one line per hour: the unit's data file
    std::string errorText; // what the run's error text gains, in order
    std::string report;    // for the activity log
    std::string summary;   // "%d Power Outages(corrected)" or "...(couldn't be corrected)"
    Severity summarySeverity = Severity::Information;
    bool notCorrected = false;
    std::string verdictText; // "a: TIME GAP\r\n"; empty without a verdict
    std::string verdictItem; // "TIME GAP" or "TIME OVERLAP"; empty without a verdict
    Verdict verdict = Verdict::None;
    int powerOuts = 0; // P; 0 unless corrected
    // The hour lines of `output` in file order, each with what the correction did to it; empty
    // unless corrected.
    std::vector<WrittenHour> hours;
};

// Parses and corrects the dump text of `unit`. `slotCount` is S, the hours since the unit's last
// dump; `today` the computer's date, which places labels moved across 1 January.
DumpCorrection CorrectDumpText(std::string_view text, std::string_view version, char unit,
                               std::int64_t slotCount, Today today);

} // namespace valdex
