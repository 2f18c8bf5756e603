#pragma once

#include "report_context.h"
#include "report_window.h"

#include <memory>

namespace valdex {

// The reports window of the working folder, made when it is shown: the archive is opened for
// reading and valdex4.ini's store hours are read then, so a window opened again after a
// collection shows that collection too.
class ReportLauncher final {
  public:
    ReportLauncher();
    ~ReportLauncher();
    ReportLauncher(const ReportLauncher&) = delete;
    ReportLauncher& operator=(const ReportLauncher&) = delete;

    // Shows the window and brings it to the front; a unit other than 0 shows its day view. A
    // window still open is reused, a closed one made afresh.
    ReportWindow& show(char unit = 0);
    // Why the archive could not be opened for the shown window; empty when it was.
    const std::string& archiveProblem() const { return m_context.archiveProblem; }

  private:
    CountArchive m_archive;
    ReportContext m_context;
    std::unique_ptr<ReportWindow> m_window;
};

} // namespace valdex
