#pragma once

#include "config/config_values.h"
#include "settings_exchange.h"

#include <memory>
#include <string>

namespace Ui {
class COptionsPage;
}

namespace valdex {

// The "Options" page: store hours, logging switches, the unit version and the auto-exit.
class COptionsPage final : public SettingsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(COptionsPage)

  public:
    explicit COptionsPage(QWidget* parent = nullptr);
    ~COptionsPage() override;

    // The page shows these settings; applyTo writes the page's choices back into them.
    void load(const ConfigValues& settings);
    void applyTo(ConfigValues& settings) const;

    CalTime m_timeFrom = 0;
    CalTime m_timeTo = 0;
    int m_bLogNonStoreHour = 0;
    int m_bLogError = 0;
    int m_bLogAll = 0;
    int m_bDebugMode = 0;
    std::string m_strBoxVersion;
    int m_nAutoExitMin = 0;
    int m_bAutoExit = 0;

  protected:
    void DoDataExchange(SettingsExchange& exchange) override;

  private:
    std::unique_ptr<Ui::COptionsPage> m_ui;
};

} // namespace valdex
