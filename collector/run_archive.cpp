#include "run_archive.h"

namespace valdex {

ArchiveResult RunArchive::open(const std::string& path, CalTime startedAt) {
    ArchiveResult result = m_archive.open(path);
    if (result.ok)
        result = m_archive.beginRun(startedAt, m_runId);
    if (!result.ok) {
        m_archive.close();
        m_runId = 0;
        m_openFailure = result.reason;
    }
    return result;
}

ArchiveResult RunArchive::saveUnit(const UnitCollection& collection) {
    std::size_t slot = 0;
    if (UnitSlot(collection.unit, slot))
        m_tried[slot] = true;
    if (!isOpen())
        return {false, m_openFailure};
    return m_archive.saveUnit(m_runId, collection);
}

bool RunArchive::tried(char unit) const {
    std::size_t slot = 0;
    return UnitSlot(unit, slot) && m_tried[slot];
}

ArchiveResult RunArchive::end(CalTime endedAt, const std::string& unitsFound,
                              const std::string& errorText) {
    if (!isOpen())
        return {false, m_openFailure};
    return m_archive.endRun(m_runId, endedAt, unitsFound, errorText);
}

} // namespace valdex
