#pragma once

#include "archive/count_archive.h"
#include "config/unit_letters.h"

#include <array>
#include <cstdint>
#include <string>

namespace valdex {

// This run's part of the count archive: the run's row, and what each unit came to in it. The
// file is opened when first needed, at the first save or at the end of the run, so the run's
// first call on the line waits for no database. The units whose save was never tried are the
// ones that answered but sent no dump.
class RunArchive final {
  public:
    // Where the archive is and when the run started. A run that never began (its
    // configuration could not be read) has no part in the archive. A later run of the same
    // session begins its own row in the file already open, or tries again a file that would not
    // open.
    void begin(const std::string& path, CalTime startedAt);
    bool begun() const { return !m_path.empty(); }

    // Opens the file and starts the run's row, once a run; later calls answer as the first did.
    ArchiveResult open();
    bool openTried() const { return m_openTried; }

    ArchiveResult saveUnit(const UnitCollection& collection);
    // A save of the unit was tried in this run, whether or not it was written.
    bool tried(char unit) const;

    // Ends the run's row; the file stays open for the forwarding that follows.
    ArchiveResult end(CalTime endedAt, const std::string& unitsFound, const std::string& errorText);

    CountArchive& archive() { return m_archive; }

  private:
    CountArchive m_archive;
    std::string m_path;
    CalTime m_startedAt = 0;
    bool m_openTried = false;
    ArchiveResult m_opened;
    std::int64_t m_runId = 0;
    std::array<bool, kUnitSlots> m_tried{};
};

} // namespace valdex
