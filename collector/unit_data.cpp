#include "collector.h"
#include "collector/unit_outcome.h"
#include "config/problem_report.h"
#include "counts/unit_file.h"
#include "platform/local_time.h"

namespace valdex {

// The counts are safe only when the dump was read (no format error), its file written and its
// hours archived. A dump that was not saved is still archived as received, with its outcome, so
// that what the unit sent is never thrown away. A file or archive that failed has told standard
// error why already; a dump that could not be read has not.
DumpKept Collector::keepDump(char letter, const std::string& dumpText) {
    UnitCollection collection = newCollection(letter, dumpText);
    std::string finalText;
    DumpCorrection correction;
    const bool raw = m_options.rawDump;
    if (raw)
        finalText = dumpText;
    else {
        correction = correctDump(dumpText);
        finalText = correction.output;
    }
    const bool written = SaveUnitData(letter, finalText);
    const bool readable = correction.status != DumpStatus::Rejected;
    collection.raw = raw;
    collection.outcome = DumpOutcome(raw ? nullptr : &correction, written);
    collection.powerOutages = correction.powerOuts;
    if (readable && written)
        collection.hours = std::move(correction.hours);
    const bool archived = archiveUnit(std::move(collection));
    if (!readable)
        return {false, "its dump could not be read (FORMAT ERROR ON DUMPED DATA)"};
    return {written && archived, {}};
}

DumpStatus Collector::CorrectDump(const std::string& dumpText, std::string& output) {
    DumpCorrection result = correctDump(dumpText);
    output = std::move(result.output);
    return result.status;
}

DumpCorrection Collector::correctDump(const std::string& dumpText) {
    const char unit = m_pollRun.unit();
    std::size_t slot = 0;
    const UnitFrame frame = unitFrame(unit);
    // The run only dumps units a to p; any other letter has no stored times.
    const std::int64_t slotCount =
        UnitSlot(unit, slot) ? SlotCount(m_lastDump[slot].instant,
                                         m_pollRun.records().newDumpTime[slot], frame.offsetSeconds)
                             : 0;
    DumpCorrection result =
        CorrectDumpText(dumpText, m_settings.boxVersion, unit, slotCount, frame.today);

    m_errorText += result.errorText;
    if (result.status != DumpStatus::Corrected)
        return result;

    LogText(result.report);
    m_events.unitMessage(unit, result.summary, result.summarySeverity, true);
    LogText("//// " + result.summary + "\r\n");
    if (!result.verdictItem.empty()) {
        m_events.unitMessage(unit, result.verdictItem, Severity::Error, true);
        LogText("//// " + result.verdictText + "\r\n");
    }
    return result;
}

// The unit's clock was set to the local time of its last dump; the error measured now shows
// whether it still runs in that offset, or was set in another since.
UnitFrame Collector::unitFrame(char letter) const {
    std::size_t slot = 0;
    if (!UnitSlot(letter, slot))
        return FrameAt(m_clock.now(), ToLocalFields(m_clock.now()).utcOffsetSeconds);
    const RunRecords& records = m_pollRun.records();
    const CalTime clockRead =
        records.newDumpTime[slot] != 0 ? records.newDumpTime[slot] : m_clock.now();
    const int nowOffset = ToLocalFields(clockRead).utcOffsetSeconds;
    const LastDump& last = m_lastDump[slot];
    const int setOffset = last.instant != 0 ? last.utcOffsetSeconds : nowOffset;
    return FrameAt(clockRead, UnitFrameOffset(setOffset, nowOffset, records.clockErrorMin[slot]));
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
