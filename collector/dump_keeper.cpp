#include "dump_keeper.h"

#include "collector/dump_outcome.h"
#include "config/problem_report.h"
#include "counts/unit_file.h"
#include "platform/file_rewrite.h"
#include "platform/local_time.h"

#include <utility>

namespace valdex {
namespace {

constexpr const char* kArchiveFileName = "counts.sqlite";

} // namespace

DumpKeeper::DumpKeeper(Services services, const ConfigValues& settings, const RunOptions& options)
    : m_clock(services.clock), m_events(services.events), m_files(services.files),
      m_pollRun(services.pollRun), m_settings(settings), m_options(options) {}

void DumpKeeper::takeOverSavedDumps(const std::array<CalTime, kUnitSlots>& savedAt) {
    for (std::size_t unit = 0; unit < m_lastDump.size(); ++unit) {
        const CalTime readAt = savedAt[unit];
        if (readAt != 0)
            m_lastDump[unit] = {readAt, ToLocalFields(readAt).utcOffsetSeconds};
    }
}

// The archive opens at its first use. One that cannot be opened does not stop the collection:
// the unit files are still written, but no unit counts as saved, so every hour is collected
// again by the next run.
void DumpKeeper::beginRun() {
    m_runArchive.begin(kArchiveFileName, m_clock.now());
}

// A dump that was not saved is still archived as received, with its outcome, so that what the
// unit sent is never thrown away. A file or archive that failed has told standard error why
// already; a dump that could not be read has not.
DumpKept DumpKeeper::keep(char letter, const std::string& dumpText) {
    UnitCollection collection = newCollection(letter, dumpText);
    std::string finalText;
    DumpCorrection correction;
    const bool raw = m_options.rawDump;
    if (raw)
        finalText = dumpText;
    else {
        correction = correct(letter, dumpText);
        finalText = correction.output;
    }
    const bool written = saveUnitFile(letter, finalText);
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

DumpCorrection DumpKeeper::correct(char letter, const std::string& dumpText) {
    std::size_t slot = 0;
    const UnitFrame frame = unitFrame(letter);
    // The run only dumps units a to p; any other letter has no stored times.
    const std::int64_t slotCount =
        UnitSlot(letter, slot)
            ? SlotCount(m_lastDump[slot].instant, m_pollRun.records().newDumpTime[slot],
                        frame.offsetSeconds)
            : 0;
    DumpCorrection result =
        CorrectDumpText(dumpText, m_settings.boxVersion, letter, slotCount, frame.today);

    m_files.addError(result.errorText);
    if (result.status != DumpStatus::Corrected)
        return result;

    m_files.log(result.report);
    m_events.unitMessage(letter, result.summary, result.summarySeverity, true);
    m_files.log("//// " + result.summary + "\r\n");
    if (!result.verdictItem.empty()) {
        m_events.unitMessage(letter, result.verdictItem, Severity::Error, true);
        m_files.log("//// " + result.verdictText + "\r\n");
    }
    return result;
}

// A file that cannot be replaced (read-only, a link, a full disk, held by another program)
// keeps its old content; the caller then keeps the unit's hours for the next run.
bool DumpKeeper::saveUnitFile(char letter, const std::string& text) {
    const FileResult written = RewriteFileSafely(UnitFileName(letter), text, Links::Refuse);
    if (!written.ok)
        ReportProblem(written.reason);
    const std::string block = AfterCorrectionBlock(text);
    m_files.log(block);
    m_events.traceAppended(block);
    return written.ok;
}

void DumpKeeper::archiveUncollectedUnits() {
    if (!m_runArchive.begun())
        return;
    const RunRecords& records = m_pollRun.records();
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        const auto slot = static_cast<std::size_t>(letter - kFirstUnit);
        if (records.unitDone[slot] && !m_runArchive.tried(letter))
            archiveUncollectedUnit(letter, UnitResult::NoAnswer);
    }
    for (const char letter : records.unitsMissing)
        archiveUncollectedUnit(letter, UnitResult::NotFound);
}

// The run's error text as error.txt has it: "0" when there was nothing to report, also for a
// run that Collect Now ends before the program's exit writes the file.
void DumpKeeper::endRun() {
    if (!m_runArchive.begun() || !archiveReady())
        return;
    const std::string& errorText = m_files.errorText();
    const ArchiveResult ended = m_runArchive.end(m_clock.now(), m_pollRun.records().unitsFound,
                                                 errorText.empty() ? "0" : errorText);
    if (!ended.ok)
        reportArchiveProblem(ended.reason);
}

UnitCollection DumpKeeper::newCollection(char letter, const std::string& dumpText) const {
    UnitCollection collection;
    collection.unit = letter;
    std::size_t slot = 0;
    if (UnitSlot(letter, slot)) {
        collection.clockReadAt = m_pollRun.records().newDumpTime[slot];
        collection.clockErrorMinutes = m_pollRun.records().clockErrorMin[slot];
    }
    collection.receivedAt = m_clock.now();
    collection.dumpText = dumpText;
    const UnitFrame frame = unitFrame(letter);
    collection.today = frame.today;
    collection.frameOffsetSeconds = frame.offsetSeconds;
    return collection;
}

// A file that cannot be opened is told once, at its first use, not again for every unit.
bool DumpKeeper::archiveReady() {
    const bool firstUse = !m_runArchive.openTried();
    const ArchiveResult opened = m_runArchive.open();
    if (!opened.ok && firstUse)
        reportArchiveProblem(opened.reason);
    return opened.ok;
}

void DumpKeeper::reportArchiveProblem(const std::string& reason) {
    ReportProblem(reason);
    m_files.log("!!!! " + reason + " !!!!\r\n");
}

// When the hours cannot be archived, what the unit sent is still worth keeping and its outcome
// worth knowing: the save is tried once more without them.
bool DumpKeeper::archiveUnit(UnitCollection collection) {
    if (!archiveReady())
        return false;
    const ArchiveResult saved = m_runArchive.saveUnit(collection);
    if (saved.ok)
        return true;
    reportArchiveProblem(saved.reason);
    if (!collection.hours.empty()) {
        collection.hours.clear();
        collection.outcome = {UnitResult::NotSaved};
        m_runArchive.saveUnit(collection);
    }
    return false;
}

void DumpKeeper::archiveUncollectedUnit(char letter, UnitResult result) {
    UnitCollection collection = newCollection(letter, {});
    collection.receivedAt = 0;
    collection.outcome = {result};
    archiveUnit(collection);
}

// The unit's clock was set to the local time of its last dump; the error measured now shows
// whether it still runs in that offset, or was set in another since.
UnitFrame DumpKeeper::unitFrame(char letter) const {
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

} // namespace valdex
