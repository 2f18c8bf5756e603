/*
 * Carries settings between a ConfigValues and the page's widgets in two steps, with the members in
 * between. load fills the members and a transfer towards the widgets shows them; on the way back
 * UpdateData runs DoDataExchange to fill the members from the widgets, and applyTo copies them
 * out. applyTo reads members only, so what the operator entered reaches the settings only after a
 * successful transfer from the controls.
 */
#include "options_page.h"

#include "dialog_units.h"
#include "ui_options_page.h"

namespace valdex {

COptionsPage::COptionsPage(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::COptionsPage>()) {
    m_ui->setupUi(this);
    ApplyDialogUnits(this);
}

COptionsPage::~COptionsPage() = default;

void COptionsPage::load(const ConfigValues& settings) {
    m_timeFrom = settings.storeHourStart;
    m_timeTo = settings.storeHourEnd;
    m_bLogNonStoreHour = settings.logNonStoreHourEntrance;
    m_bLogError = settings.logError;
    m_bLogAll = settings.logAll;
    m_bDebugMode = settings.debugMode;
    m_strBoxVersion = settings.boxVersion;
    m_bAutoExit = settings.autoExit;
    m_nAutoExitMin = settings.autoExitMin;
}

void COptionsPage::applyTo(ConfigValues& settings) const {
    settings.storeHourStart = m_timeFrom;
    settings.storeHourEnd = m_timeTo;
    settings.logNonStoreHourEntrance = m_bLogNonStoreHour != 0;
    settings.logError = m_bLogError != 0;
    settings.logAll = m_bLogAll != 0;
    settings.debugMode = m_bDebugMode != 0;
    settings.boxVersion = m_strBoxVersion;
    settings.autoExit = m_bAutoExit != 0;
    settings.autoExitMin = m_nAutoExitMin;
}

// One list of calls serves both directions. Towards the members, the first refused value ends the
// transfer: members above it are already overwritten, those below keep their old values.
void COptionsPage::DoDataExchange(SettingsExchange& exchange) {
    exchange.TimeOfDay(m_ui->timeFrom, m_timeFrom);
    exchange.TimeOfDay(m_ui->timeTo, m_timeTo);
    exchange.Check(m_ui->logNonStoreHourCheck, m_bLogNonStoreHour);
    exchange.Check(m_ui->logErrorCheck, m_bLogError);
    exchange.Check(m_ui->logAllCheck, m_bLogAll);
    exchange.Check(m_ui->debugModeCheck, m_bDebugMode);
    exchange.ComboText(m_ui->boxVersionCombo, m_strBoxVersion);
    // Validated even while "Auto Exit After" is unticked.
    exchange.WholeNumber(m_ui->autoExitMinEdit, m_nAutoExitMin, 1, 600);
    exchange.Check(m_ui->autoExitCheck, m_bAutoExit);
}

} // namespace valdex
