#include "ui/CMainDlg.h"

bool CMainDlg::ReadConfigFile() { return false; }
void CMainDlg::SaveSettingsToConfig() {}
void CMainDlg::SaveRunToConfig() {}
