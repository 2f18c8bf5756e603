/*
 * Moves values between a page's members and its widgets, one call per control, in the direction
 * fixed when the exchange is built. UpdateData makes a fresh exchange and hands it to the page's
 * DoDataExchange, which names the controls. Once a value is refused, m_failed makes the remaining
 * calls return at once, so one transfer reports at most one bad entry.
 */
#include "settings_exchange.h"

#include "latin1.h"
#include "platform/local_time.h"
#include "settings_mapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>
#include <vector>

namespace valdex {
namespace {

std::vector<std::string> Entries(const QComboBox* box) {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(box->count()));
    for (int index = 0; index < box->count(); ++index)
        entries.push_back(QStringToLatin1(box->itemText(index)));
    return entries;
}

} // namespace

void SettingsExchange::WholeNumber(QLineEdit* box, int& value, int min, int max) {
    if (m_failed)
        return;
    if (!m_fromControls) {
        box->setText(QString::number(value));
        return;
    }
    // Parsed wider than int, so that a number beyond int's range meets the range check before the
    // cast below.
    long long typed = 0;
    if (!ParseWholeNumber(QStringToLatin1(box->text()), typed)) {
        fail(box, "Please enter an integer.");
        return;
    }
    if (typed < min || typed > max) {
        fail(box, "Please enter an integer between " + std::to_string(min) + " and " +
                      std::to_string(max) + ".");
        return;
    }
    value = static_cast<int>(typed);
}

void SettingsExchange::Check(QCheckBox* box, int& value) {
    if (m_failed)
        return;
    if (m_fromControls)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void SettingsExchange::ListIndex(QComboBox* list, int& index) {
    if (m_failed)
        return;
    if (m_fromControls)
        index = list->currentIndex();
    else
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void SettingsExchange::TimeOfDay(QTimeEdit* picker, CalTime& value) {
    if (m_failed)
        return;
    if (!m_fromControls) {
        const LocalFields fields = ToLocalFields(value);
        picker->setTime(QTime(fields.hour, fields.minute, fields.second));
        return;
    }
    // value gives the date as well as taking the result, so only its time of day changes. When
    // TimeOnDateOf fails, value stays as it was and the transfer goes on.
    const QTime shown = picker->time();
    CalTime taken = 0;
    if (TimeOnDateOf(value, shown.hour(), shown.minute(), shown.second(), taken))
        value = taken;
}

void SettingsExchange::ComboText(QComboBox* box, std::string& value) {
    if (m_failed)
        return;
    if (m_fromControls) {
        value = QStringToLatin1(box->currentText());
        return;
    }
    // An empty value is a prefix of any entry, so it selects the first one if the list has
    // entries.
    const int entry = FirstEntryWithPrefix(Entries(box), value);
    box->setCurrentIndex(entry);
    if (entry < 0)
        box->setEditText(Latin1ToQString(value));
}

void SettingsExchange::fail(QWidget* control, const std::string& message) {
    m_failed = true;
    m_messages.show(message, MessageKind::Warning);
    control->setFocus();
    // With the refused text selected, the operator's next typing replaces it.
    if (auto* box = qobject_cast<QLineEdit*>(control))
        box->selectAll();
}

bool SettingsPage::UpdateData(bool fromControls, MessageBoxes& messages) {
    SettingsExchange exchange(fromControls, messages);
    DoDataExchange(exchange);
    return !exchange.failed();
}

} // namespace valdex
