#include "CComSettings.h"
#include "CMainDlg.h"
#include "COptionsPage.h"
#include "settings_sheet.h"

// The sheet shows the collector's settings; what the operator accepts goes back to the
// collector, which checks, applies and saves it. A port that opens as chosen makes the line's
// controls usable again. The sheet blocks the main window only, not the reports window.
void CMainDlg::OnSettings() {
    const valdex::ConfigValues& current = m_collector.settings();
    valdex::SettingsSheet sheet(*m_messages, this);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.comPage().load(current);
    sheet.optionsPage().load(current);
    if (sheet.exec() != QDialog::Accepted)
        return;

    UpdateData(true);
    valdex::ConfigValues chosen = current;
    sheet.comPage().applyTo(chosen);
    sheet.optionsPage().applyTo(chosen);
    m_collector.applySettings(chosen);
    showPlace();
    enableControls();
}
