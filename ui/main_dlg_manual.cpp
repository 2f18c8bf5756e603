#include "CMainDlg.h"

void CMainDlg::OnSendCommand() {}
void CMainDlg::OnCommandA() {}
void CMainDlg::OnCommandC() {}
void CMainDlg::OnCommandD() {}
void CMainDlg::OnCommandH() {}
void CMainDlg::OnCommandT() {}
void CMainDlg::OnSetCurrentTime() {}
void CMainDlg::OnLoopbackTest() {}
void CMainDlg::OnSelectUnit() {}
void CMainDlg::OnTreeRightClick(const QPoint&) {}
