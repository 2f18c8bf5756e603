#pragma once

#include "platform/message_boxes.h"

#include <QDialog>

class QTabWidget;

namespace valdex {

class CComSettings;
class COptionsPage;
class SettingsPage;

// "Valdex Settings": the Options page, then the Communication page, with OK and Cancel. A page
// shows its members when it is shown and keeps the operator on it until its values are valid;
// a page never shown keeps its members as they were loaded. Every control, tab and button has an
// Alt key of its own.
class SettingsSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSheet)

  public:
    SettingsSheet(MessageBoxes& messages, QWidget* parent);
    ~SettingsSheet() override;

    COptionsPage& optionsPage() { return *m_options; }
    CComSettings& comPage() { return *m_com; }
    QTabWidget* tabs() const { return m_tabs; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    SettingsPage& page(int index);
    void onTabChanged(int index);
    void onOk();

    MessageBoxes& m_messages;
    QTabWidget* m_tabs;
    COptionsPage* m_options;
    CComSettings* m_com;
    int m_shownPage = -1;
    bool m_switching = false;
};

} // namespace valdex
