#pragma once

#include "platform/clock.h"
#include "platform/message_boxes.h"

#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimeEdit;

namespace valdex {

// One transfer between a settings page's members and its widgets. Towards the members every
// value is validated; the first that fails is reported, gets the focus, and ends the transfer.
class SettingsExchange final {
  public:
    SettingsExchange(bool fromControls, MessageBoxes& messages)
        : m_fromControls(fromControls), m_messages(messages) {}

    bool fromControls() const { return m_fromControls; }
    bool failed() const { return m_failed; }

    void WholeNumber(QLineEdit* box, int& value, int min, int max);
    void Check(QCheckBox* box, int& value);
    void ListIndex(QComboBox* list, int& index);
    void TimeOfDay(QTimeEdit* picker, CalTime& value);
    // The text counts: shown as the first entry it begins, or as typed text when none does.
    void ComboText(QComboBox* box, std::string& value);

  private:
    void fail(QWidget* control, const std::string& message);

    bool m_fromControls;
    MessageBoxes& m_messages;
    bool m_failed = false;
};

// A page of the settings sheet: its members are shown when the page is shown and taken back,
// validated, when it is left or the sheet is accepted.
class SettingsPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

  public:
    using QWidget::QWidget;

    // Members to widgets, or widgets to members with validation; false when a value was refused.
    bool UpdateData(bool fromControls, MessageBoxes& messages);

  protected:
    virtual void DoDataExchange(SettingsExchange& exchange) = 0;
};

} // namespace valdex
