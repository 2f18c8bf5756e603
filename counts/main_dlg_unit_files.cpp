#include "counts/unit_file.h"
#include "platform/exclusive_file.h"
#include "ui/CMainDlg.h"

void CMainDlg::SaveUnitData(char letter, const std::string& text) {
    // A file that cannot be replaced (read-only, or held by another program) keeps its old
    // content; the run goes on without a report.
    valdex::RewriteFileSafely(valdex::UnitFileName(letter), text, valdex::Links::Refuse);
    const std::string block = valdex::AfterCorrectionBlock(text);
    LogText(block);
    appendTrace(block);
}
