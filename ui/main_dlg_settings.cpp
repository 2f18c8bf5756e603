#include "com_settings.h"
#include "main_dlg.h"
#include "options_page.h"
#include "settings_sheet.h"

namespace valdex {

// The sheet shows the collector's settings; what the operator accepts goes back to the
// collector, which checks, applies and saves it. A port that opens as chosen makes the line's
// controls usable again. The sheet blocks the main window only, not the reports window.
void CMainDlg::OnSettings() {
    const ConfigValues& current = m_collector.settings();
    SettingsSheet sheet(*m_messages, this);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.comPage().load(current);
    sheet.optionsPage().load(current);
    if (sheet.exec() != QDialog::Accepted)
        return;

    UpdateData(true);
    ConfigValues chosen = current;
    sheet.comPage().applyTo(chosen);
    sheet.optionsPage().applyTo(chosen);
    m_collector.applySettings(chosen);
    showPlace();
    enableControls();
}

} // namespace valdex
