/*
 * Answers false whatever the text, which it does not look at.
 */
#include "ui/CMainDlg.h"

bool CMainDlg::ClockCheck(const std::string&) { return false; }
