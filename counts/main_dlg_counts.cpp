#include "counts/dump_entry.h"
#include "ui/CMainDlg.h"

int CMainDlg::CorrectDump(std::string, std::string&) { return 0; }
void CMainDlg::ShiftEntryHours(int, valdex::DumpEntry&) {}
void CMainDlg::SaveUnitData(char, const std::string&) {}
