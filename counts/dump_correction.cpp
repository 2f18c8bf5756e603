/*
 * Takes one unit's dump text through parsing, repair and rendering, and gathers the data file
 * text, messages and hour records in one result. Text that is too short or rejected returns early
 * with only the head as output. The steps share one EntryList, which must be repaired before its
 * hours are written.
 */
#include "dump_correction.h"

#include "correction.h"
#include "dump_parse.h"
#include "output_lines.h"

namespace valdex {
namespace {

std::string Summary(int outages, bool notCorrected) {
    return std::to_string(outages) +
           (notCorrected ? " Power Outages(couldn't be corrected)" : " Power Outages(corrected)");
}

void SetVerdict(Verdict verdict, char unit, DumpCorrection& result) {
    // Leaves the verdict texts empty, which is how the result shows that there is none.
    if (verdict == Verdict::None)
        return;
    result.verdict = verdict;
    result.verdictItem = verdict == Verdict::Overlap ? "TIME OVERLAP" : "TIME GAP";
    result.verdictText = std::string(1, unit) + ": " + result.verdictItem + "\r\n";
    result.errorText += result.verdictText;
}

} // namespace

DumpCorrection CorrectDumpText(std::string_view text, std::string_view version, char unit,
                               std::int64_t slotCount, Today today) {
    DumpCorrection result;
    result.output = DumpHead(text);

    EntryList list;
    const std::optional<BoxVersion> known = ParseBoxVersion(version);
    const ParseStatus parsed = ParseDump(text, known, list);
    // The status already starts as TooShort, and no error text is added.
    if (parsed == ParseStatus::TooShort)
        return result;
    // Testing the version here also guards the dereferences of it below.
    if (parsed == ParseStatus::Rejected || !known) {
        result.status = DumpStatus::Rejected;
        result.errorText = "!!!! FORMAT ERROR ON DUMPED DATA !!!!\r\n";
        return result;
    }

    const Correction correction = CorrectEntries(list, slotCount, *known, today);
    result.status = DumpStatus::Corrected;
    result.report = correction.report;
    result.notCorrected = correction.notCorrected;
    result.powerOuts = correction.outages;
    result.summary = Summary(result.powerOuts, result.notCorrected);
    result.summarySeverity = result.notCorrected ? Severity::Error : Severity::Information;
    // Added before SetVerdict appends its line, so the serious error heads the unit's error text.
    if (result.notCorrected)
        result.errorText += "\r\n!!!! SERIOUS ERROR !!!!\r\n\r\n";
    SetVerdict(correction.verdict, unit, result);
    // Appends after the head already in the output. Lines and hour records come from the same
    // repaired list, which keeps them in step.
    AppendHourLines(list, result.output);
    result.hours = WrittenHours(list, *known);
    return result;
}

} // namespace valdex
