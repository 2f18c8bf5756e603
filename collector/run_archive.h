#pragma once

#include "archive/count_archive.h"
#include "config/unit_letters.h"

#include <array>
#include <cstdint>
#include <string>

namespace valdex {

// This run's part of the count archive: the run's row, and what each unit came to in it. The
// units whose save was never tried are the ones that answered but sent no dump.
class RunArchive final {
  public:
    // Opens the archive file and starts the run's row; on failure every save fails with the
    // same reason.
    ArchiveResult open(const std::string& path, CalTime startedAt);
    bool isOpen() const { return m_archive.isOpen() && m_runId != 0; }

    ArchiveResult saveUnit(const UnitCollection& collection);
    // A save of the unit was tried in this run, whether or not it was written.
    bool tried(char unit) const;

    // Ends the run's row; the file stays open for the forwarding that follows.
    ArchiveResult end(CalTime endedAt, const std::string& unitsFound, const std::string& errorText);

    CountArchive& archive() { return m_archive; }
    // Why the archive could not be opened; empty when it is open.
    const std::string& openFailure() const { return m_openFailure; }

  private:
    CountArchive m_archive;
    std::int64_t m_runId = 0;
    std::string m_openFailure;
    std::array<bool, kUnitSlots> m_tried{};
};

} // namespace valdex
