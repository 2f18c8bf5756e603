#include "collector.h"
#include "collector/unit_outcome.h"
#include "config/problem_report.h"

#include <cstdio>

namespace valdex {
namespace {

constexpr const char* kArchiveFileName = "counts.sqlite";

} // namespace

// The archive opens at its first use. One that cannot be opened does not stop the collection:
// the unit files are still written, but no unit counts as saved, so every hour is collected
// again by the next run.
void Collector::beginArchiveRun() {
    m_runArchive.begin(kArchiveFileName, m_clock.now());
}

UnitCollection Collector::newCollection(char letter, const std::string& dumpText) const {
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
bool Collector::archiveReady() {
    const bool firstUse = !m_runArchive.openTried();
    const ArchiveResult opened = m_runArchive.open();
    if (!opened.ok && firstUse)
        reportArchiveProblem(opened.reason);
    return opened.ok;
}

void Collector::reportArchiveProblem(const std::string& reason) {
    ReportProblem(reason);
    LogText("!!!! " + reason + " !!!!\r\n");
}

// When the hours cannot be archived, what the unit sent is still worth keeping and its outcome
// worth knowing: the save is tried once more without them.
bool Collector::archiveUnit(UnitCollection collection) {
    if (!archiveReady())
        return false;
    const ArchiveResult saved = m_runArchive.saveUnit(collection);
    if (saved.ok)
        return true;
    reportArchiveProblem(saved.reason);
    if (!collection.hours.empty()) {
        collection.hours.clear();
        collection.outcome = kNotSavedOutcome;
        m_runArchive.saveUnit(collection);
    }
    return false;
}

// A unit that answered its call but was given up before its dump, and a known unit that did not
// answer at all, are recorded as such, so the units' health counts the runs that missed them.
void Collector::archiveUncollectedUnits() {
    if (!m_runArchive.begun())
        return;
    const RunRecords& records = m_pollRun.records();
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        const auto slot = static_cast<std::size_t>(letter - kFirstUnit);
        if (records.unitDone[slot] && !m_runArchive.tried(letter))
            archiveUncollectedUnit(letter, kNoAnswerOutcome);
    }
    for (const char letter : records.unitsMissing)
        archiveUncollectedUnit(letter, kNotFoundOutcome);
}

void Collector::archiveUncollectedUnit(char letter, const char* outcome) {
    UnitCollection collection = newCollection(letter, {});
    collection.receivedAt = 0;
    collection.outcome = outcome;
    archiveUnit(collection);
}

// The run's error text as error.txt has it: "0" when there was nothing to report, also for a
// run that Collect Now ends before the program's exit writes the file.
void Collector::endArchiveRun() {
    if (!m_runArchive.begun() || !archiveReady())
        return;
    const ArchiveResult ended = m_runArchive.end(m_clock.now(), m_pollRun.records().unitsFound,
                                                 m_errorText.empty() ? "0" : m_errorText);
    if (!ended.ok)
        reportArchiveProblem(ended.reason);
}

} // namespace valdex
