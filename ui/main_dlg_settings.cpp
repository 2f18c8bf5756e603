#include "CComSettings.h"
#include "CMainDlg.h"
#include "COptionsPage.h"
#include "settings_mapping.h"
#include "settings_sheet.h"

namespace {

void LoadComPage(CComSettings& page, const std::string& portName, const valdex::LineSettings& line,
                 int timeoutMs) {
    page.m_portChoices = CComSettings::PortChoicesFor(portName);
    page.m_nPort = valdex::PortIndex(page.m_portChoices, portName);
    const valdex::LineListIndices shown = valdex::ToListIndices(line);
    page.m_nBaudRate = shown.baudRate;
    page.m_nDataBits = shown.dataBits;
    page.m_nParity = shown.parity;
    page.m_nStopBits = shown.stopBits;
    page.m_nHandshaking = shown.handshaking;
    page.m_nTimeout = timeoutMs;
}

valdex::LineSettings ChosenLine(const CComSettings& page) {
    return valdex::FromListIndices({page.m_nBaudRate, page.m_nDataBits, page.m_nParity,
                                    page.m_nStopBits, page.m_nHandshaking});
}

} // namespace

void CMainDlg::OnSettings() {
    valdex::SettingsSheet sheet(*m_messages, this);
    CComSettings& com = sheet.comPage();
    LoadComPage(com, m_portName, {m_baud, m_dataBits, m_parity, m_stopBits, m_handshaking},
                m_timeoutMs);
    COptionsPage& options = sheet.optionsPage();
    options.m_timeFrom = m_storeHourStart;
    options.m_timeTo = m_storeHourEnd;
    options.m_bLogNonStoreHour = m_logNonStoreHourEntrance;
    options.m_bLogError = m_logError;
    options.m_bLogAll = m_logAll;
    options.m_bDebugMode = m_debugMode;
    options.m_strBoxVersion = m_boxVersion;
    options.m_bAutoExit = m_autoExit;
    options.m_nAutoExitMin = m_autoExitMin;
    if (sheet.exec() != QDialog::Accepted)
        return;

    UpdateData(true);
    if (options.m_timeTo <= options.m_timeFrom) {
        m_messages->show("Store Hour end time should be later than start time");
        return;
    }
    const valdex::LineSettings line = ChosenLine(com);
    const std::string oldPortName = m_portName;
    m_portName = valdex::PortNameAt(com.m_portChoices, com.m_nPort);
    m_timeoutMs = com.m_nTimeout;
    m_storeHourStart = options.m_timeFrom;
    m_storeHourEnd = options.m_timeTo;
    m_logNonStoreHourEntrance = options.m_bLogNonStoreHour != 0;
    m_logError = options.m_bLogError != 0;
    m_logAll = options.m_bLogAll != 0;
    m_debugMode = options.m_bDebugMode != 0;
    m_autoExit = options.m_bAutoExit != 0;
    m_boxVersion = options.m_strBoxVersion;
    m_autoExitMin = options.m_nAutoExitMin;
    m_baud = line.baud;
    m_dataBits = line.dataBits;
    m_parity = line.parity;
    m_stopBits = line.stopBits;
    m_handshaking = line.handshaking;

    if (m_portName != oldPortName) {
        m_serial->close();
        if (m_serial->open(m_portName) != valdex::kSerialOk) {
            m_messages->show("Failed to open comm port:" + m_portName);
            m_portName = oldPortName;
            m_serial->open(m_portName);
            return;
        }
    }
    if (m_serial->setLine(m_baud, m_dataBits, m_parity, m_stopBits) != valdex::kSerialOk ||
        m_serial->setHandshaking(m_handshaking) != valdex::kSerialOk) {
        m_messages->show("Failed to setup comm port");
        return;
    }
    SaveSettingsToConfig();
}
