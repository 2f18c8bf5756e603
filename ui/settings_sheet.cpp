#include "settings_sheet.h"

#include "com_settings.h"
#include "dialog_frame.h"
#include "options_page.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace valdex {

SettingsSheet::SettingsSheet(MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_tabs(new QTabWidget(this)),
      m_options(new COptionsPage), m_com(new CComSettings) {
    setWindowTitle(QStringLiteral("Valdex Settings"));
    OfferOnlyClosing(*this);
    // Each Alt key is the sheet's only one, whichever page is shown.
    m_tabs->addTab(m_options, QStringLiteral("O&ptions"));
    m_tabs->addTab(m_com, QStringLiteral("Co&mmunication"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsSheet::onTabChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsSheet::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SettingsSheet::~SettingsSheet() = default;

// The members are loaded after the sheet is built, so the first page is filled when it shows.
void SettingsSheet::showEvent(QShowEvent* event) {
    if (m_shownPage < 0) {
        m_shownPage = m_tabs->currentIndex();
        page(m_shownPage).UpdateData(false, m_messages);
    }
    QDialog::showEvent(event);
}

SettingsPage& SettingsSheet::page(int index) {
    return *static_cast<SettingsPage*>(m_tabs->widget(index));
}

// The page being left stays in front while it is validated, so a refusal shows over it and its
// box gets the focus.
void SettingsSheet::onTabChanged(int index) {
    if (m_switching || index == m_shownPage || m_shownPage < 0)
        return;
    m_switching = true;
    m_tabs->setCurrentIndex(m_shownPage);
    if (page(m_shownPage).UpdateData(true, m_messages)) {
        m_tabs->setCurrentIndex(index);
        m_shownPage = index;
        page(index).UpdateData(false, m_messages);
    }
    m_switching = false;
}

void SettingsSheet::onOk() {
    if (m_shownPage < 0 || page(m_shownPage).UpdateData(true, m_messages))
        accept();
}

} // namespace valdex
