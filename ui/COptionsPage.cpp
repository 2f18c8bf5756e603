/*
 * Ties the option controls to the page's members through one exchange routine, after laying the
 * form out in dialog units.
 */
#include "COptionsPage.h"

#include "dialog_units.h"
#include "ui_COptionsPage.h"

COptionsPage::COptionsPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::COptionsPage>()) {
    m_ui->setupUi(this);
    valdex::ApplyDialogUnits(this);
}

COptionsPage::~COptionsPage() = default;

// Each call pairs one control with one member, and the exchange object sets the direction, so the
// same list serves for showing and for reading back.
void COptionsPage::DoDataExchange(valdex::SettingsExchange& exchange) {
    exchange.Time(m_ui->timeFrom, m_timeFrom);
    exchange.Time(m_ui->timeTo, m_timeTo);
    exchange.Check(m_ui->logNonStoreHourCheck, m_bLogNonStoreHour);
    exchange.Check(m_ui->logErrorCheck, m_bLogError);
    exchange.Check(m_ui->logAllCheck, m_bLogAll);
    exchange.Check(m_ui->debugModeCheck, m_bDebugMode);
    exchange.ComboText(m_ui->boxVersionCombo, m_strBoxVersion);
    // Validated even while "Auto Exit After" is unticked.
    exchange.WholeNumber(m_ui->autoExitMinEdit, m_nAutoExitMin, 1, 600);
    exchange.Check(m_ui->autoExitCheck, m_bAutoExit);
}
