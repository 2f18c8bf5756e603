/*
 * Ties one poll run to its row in the count archive, opening the file lazily. begin() only resets
 * the run's state; the first saveUnit() or end() goes through open(), which starts the row and
 * sets the m_runId that later writes use. The result of that first attempt is kept in m_opened, so
 * a failed open is not retried within the run.
 */
#include "run_archive.h"

namespace valdex {

void RunArchive::begin(const std::string& path, CalTime startedAt) {
    m_path = path;
    m_startedAt = startedAt;
    m_openTried = false;
    m_runId = 0;
    m_tried = {};
}

ArchiveResult RunArchive::open() {
    if (m_openTried)
        return m_opened;
    m_openTried = true;
    if (!begun()) {
        m_opened = {false, "count archive: the run has not begun"};
        return m_opened;
    }
    m_opened = m_archive.isOpen() ? ArchiveResult() : m_archive.open(m_path);
    if (m_opened.ok)
        m_opened = m_archive.beginRun(m_startedAt, m_runId);
    // Closing after a failure makes isOpen() false, so the next run opens the file afresh.
    if (!m_opened.ok)
        m_archive.close();
    return m_opened;
}

ArchiveResult RunArchive::saveUnit(const UnitCollection& collection) {
    std::size_t slot = 0;
    // Marked before the open, so a unit whose save fails still counts as tried.
    if (UnitSlot(collection.unit, slot))
        m_tried[slot] = true;
    ArchiveResult opened = open();
    if (!opened.ok)
        return opened;
    return m_archive.saveUnit(m_runId, collection);
}

bool RunArchive::tried(char unit) const {
    std::size_t slot = 0;
    return UnitSlot(unit, slot) && m_tried[slot];
}

ArchiveResult RunArchive::end(CalTime endedAt, const std::string& unitsFound,
                              const std::string& errorText) {
    ArchiveResult opened = open();
    if (!opened.ok)
        return opened;
    return m_archive.endRun(m_runId, endedAt, unitsFound, errorText);
}

} // namespace valdex
