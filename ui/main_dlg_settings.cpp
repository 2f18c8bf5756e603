#include "CComSettings.h"
#include "CMainDlg.h"
#include "COptionsPage.h"
#include "settings_sheet.h"

// The sheet shows the collector's settings; what the operator accepts goes back to the
// collector, which checks, applies and saves it.
void CMainDlg::OnSettings() {
    const valdex::ConfigValues& current = m_collector.settings();
    valdex::SettingsSheet sheet(*m_messages, this);
    sheet.comPage().load(current);
    sheet.optionsPage().load(current);
    if (sheet.exec() != QDialog::Accepted)
        return;

    UpdateData(true);
    valdex::ConfigValues chosen = current;
    sheet.comPage().applyTo(chosen);
    sheet.optionsPage().applyTo(chosen);
    m_collector.applySettings(chosen);
}
