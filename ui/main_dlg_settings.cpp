#include "CMainDlg.h"

void CMainDlg::OnSettings() {}
