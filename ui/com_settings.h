#pragma once

#include "config/config_values.h"
#include "settings_exchange.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CComSettings;
}

namespace valdex {

// The "Communication" page: the serial port and its line, and the response time-out. Each list
// member holds a list position, -1 for no selection.
class CComSettings final : public SettingsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CComSettings)

  public:
    explicit CComSettings(QWidget* parent = nullptr);
    ~CComSettings() override;

    // The page shows these settings, with the port list of this machine; applyTo writes the
    // page's choices back into them.
    void load(const ConfigValues& settings);
    void applyTo(ConfigValues& settings) const;

    // The port list for this machine: the serial devices present and the configured port.
    static std::vector<std::string> PortChoicesFor(const std::string& configuredPort);

    int m_nHandshaking = -1;
    int m_nStopBits = -1;
    int m_nParity = -1;
    int m_nBaudRate = -1;
    int m_nDataBits = -1;
    int m_nPort = -1;
    int m_nTimeout = 0;
    // Entries of the port list; m_nPort indexes it. A port name typed in is added to it.
    std::vector<std::string> m_portChoices;

  protected:
    void DoDataExchange(SettingsExchange& exchange) override;

  private:
    void ExchangePort(SettingsExchange& exchange);

    std::unique_ptr<Ui::CComSettings> m_ui;
};

} // namespace valdex
