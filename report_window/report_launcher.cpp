/*
 * Keeps one archive and one context for the reports window, refilling both whenever no window is
 * visible.
 */
#include "report_launcher.h"

#include "unit_choice.h"

#include <QDate>

namespace valdex {

ReportLauncher::ReportLauncher() = default;

// The window goes before the archive it reads from.
ReportLauncher::~ReportLauncher() {
    m_window.reset();
}

ReportWindow& ReportLauncher::show(char unit) {
    if (!m_window || !m_window->isVisible()) {
        // The old window goes first, since its views refer to the context and archive changed
        // below.
        m_window.reset();
        m_context = ReportContext{};
        m_context.today = IsoDate(QDate::currentDate());
        ReadStoreHours(m_context);
        OpenReportArchive(m_archive, m_context);
        m_window = std::make_unique<ReportWindow>(m_context);
    }
    // Unit 0 leaves a reused window on its current view.
    if (unit != 0)
        m_window->showUnit(unit);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return *m_window;
}

} // namespace valdex
