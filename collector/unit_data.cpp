#include "collector.h"
#include "config/problem_report.h"
#include "counts/slot_count.h"
#include "counts/unit_file.h"
#include "platform/local_time.h"

namespace valdex {

// The counts are safe only when the dump was read (no format error) and its file written.
bool Collector::keepDump(char letter, const std::string& dumpText) {
    std::string finalText;
    bool readable = true;
    if (m_arg2 == "2")
        finalText = dumpText;
    else
        readable = CorrectDump(dumpText, finalText) != DumpStatus::Rejected;
    const bool written = SaveUnitData(letter, finalText);
    return readable && written;
}

DumpStatus Collector::CorrectDump(const std::string& dumpText, std::string& output) {
    const char unit = m_pollRun.unit();
    std::size_t slot = 0;
    // The run only dumps units a to p; any other letter has no stored times.
    const std::int64_t slotCount =
        UnitSlot(unit, slot)
            ? SlotCount(m_lastDumpTime[slot], m_pollRun.records().newDumpTime[slot])
            : 0;
    const DumpCorrection result =
        CorrectDumpText(dumpText, m_settings.boxVersion, unit, slotCount, today());

    output = result.output;
    m_errorText += result.errorText;
    if (result.status != DumpStatus::Corrected)
        return result.status;

    LogText(result.report);
    m_events.unitMessage(unit, result.summary, result.summarySeverity, true);
    LogText("//// " + result.summary + "\r\n");
    if (!result.verdictItem.empty()) {
        m_events.unitMessage(unit, result.verdictItem, Severity::Error, true);
        LogText("//// " + result.verdictText + "\r\n");
    }
    return result.status;
}

Today Collector::today() const {
    const LocalFields now = ToLocalFields(m_clock.now());
    return Today{now.year, now.yearDay};
}

// A file that cannot be replaced (read-only, a link, a full disk, held by another program)
// keeps its old content; the caller then keeps the unit's hours for the next run.
bool Collector::SaveUnitData(char letter, const std::string& text) {
    const FileResult written = RewriteFileSafely(UnitFileName(letter), text, Links::Refuse);
    if (!written.ok)
        ReportProblem(written.reason);
    const std::string block = AfterCorrectionBlock(text);
    LogText(block);
    m_events.traceAppended(block);
    return written.ok;
}

} // namespace valdex
