#include "config/problem_report.h"
#include "counts/unit_file.h"
#include "platform/exclusive_file.h"
#include "ui/CMainDlg.h"

// A file that cannot be replaced (read-only, a link, a full disk, held by another program)
// keeps its old content; the caller then keeps the unit's hours for the next run.
bool CMainDlg::SaveUnitData(char letter, const std::string& text) {
    const valdex::FileResult written =
        valdex::RewriteFileSafely(valdex::UnitFileName(letter), text, valdex::Links::Refuse);
    if (!written.ok)
        valdex::ReportProblem(written.reason);
    const std::string block = valdex::AfterCorrectionBlock(text);
    LogText(block);
    appendTrace(block);
    return written.ok;
}
