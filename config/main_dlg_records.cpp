#include "ui/CMainDlg.h"

bool CMainDlg::OpenActivityLog() { return false; }
void CMainDlg::LogText(const std::string&) {}
void CMainDlg::WriteErrorFile() {}
