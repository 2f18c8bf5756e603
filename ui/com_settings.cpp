#include "com_settings.h"

#include "combo_popup.h"
#include "dialog_units.h"
#include "latin1.h"
#include "settings_mapping.h"
#include "ui_com_settings.h"

#include <QCompleter>
#include <algorithm>

namespace valdex {

CComSettings::CComSettings(QWidget* parent)
    : SettingsPage(parent), m_ui(std::make_unique<Ui::CComSettings>()) {
    m_ui->setupUi(this);
    ApplyDialogUnits(this);
    // Port names are compared exactly, so typing must not complete to another letter case.
    m_ui->portList->completer()->setCaseSensitivity(Qt::CaseSensitive);
}

CComSettings::~CComSettings() = default;

void CComSettings::load(const ConfigValues& settings) {
    m_portChoices = PortChoicesFor(settings.portName);
    m_nPort = PortIndex(m_portChoices, settings.portName);
    const LineListIndices shown = ToListIndices({settings.baud, settings.dataBits, settings.parity,
                                                 settings.stopBits, settings.handshaking});
    m_nBaudRate = shown.baudRate;
    m_nDataBits = shown.dataBits;
    m_nParity = shown.parity;
    m_nStopBits = shown.stopBits;
    m_nHandshaking = shown.handshaking;
    m_nTimeout = settings.timeoutMs;
}

void CComSettings::applyTo(ConfigValues& settings) const {
    const LineSettings line =
        FromListIndices({m_nBaudRate, m_nDataBits, m_nParity, m_nStopBits, m_nHandshaking});
    settings.portName = PortNameAt(m_portChoices, m_nPort);
    settings.baud = line.baud;
    settings.dataBits = line.dataBits;
    settings.parity = line.parity;
    settings.stopBits = line.stopBits;
    settings.handshaking = line.handshaking;
    settings.timeoutMs = m_nTimeout;
}

std::vector<std::string> CComSettings::PortChoicesFor(const std::string& configuredPort) {
    return PortChoices(SerialDevicesPresent(), ByIdLinksPresent(), configuredPort);
}

void CComSettings::DoDataExchange(SettingsExchange& exchange) {
    exchange.ListIndex(m_ui->handshakingList, m_nHandshaking);
    exchange.ListIndex(m_ui->stopBitsList, m_nStopBits);
    exchange.ListIndex(m_ui->parityList, m_nParity);
    exchange.ListIndex(m_ui->baudRateList, m_nBaudRate);
    exchange.ListIndex(m_ui->dataBitsList, m_nDataBits);
    ExchangePort(exchange);
    exchange.WholeNumber(m_ui->timeoutEdit, m_nTimeout, 0, 5000);
}

// The port list is rebuilt from m_portChoices each time it is shown, its popup wide enough for
// the longest name. A name typed into it that matches no entry joins the choices as the port it
// stands for; an empty box is no selection.
void CComSettings::ExchangePort(SettingsExchange& exchange) {
    if (exchange.failed())
        return;
    QComboBox* list = m_ui->portList;
    if (!exchange.fromControls()) {
        list->clear();
        for (const std::string& choice : m_portChoices)
            list->addItem(Latin1ToQString(choice));
        list->setCurrentIndex(m_nPort >= 0 && m_nPort < list->count() ? m_nPort : -1);
        WidenPopupToEntries(list);
        return;
    }
    const std::string name = TypedPortName(QStringToLatin1(list->currentText()), DeviceExists);
    m_nPort = PortIndex(m_portChoices, name);
    if (m_nPort < 0 && !name.empty()) {
        m_portChoices.push_back(name);
        m_nPort = static_cast<int>(m_portChoices.size()) - 1;
    }
}

} // namespace valdex
