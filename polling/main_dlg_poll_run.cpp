#include "ui/CMainDlg.h"

void CMainDlg::StartPollRun() {}
void CMainDlg::OnSerialEvent(unsigned) {}
void CMainDlg::OnTimer(int) {}
void CMainDlg::EndPollRun() {}
void CMainDlg::onPortLost(const std::string&) {}
