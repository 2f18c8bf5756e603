/*
 * Fills the About box from its form, with the icon, the version text and two wrapped paragraphs of
 * fixed width.
 */
#include "about_dlg.h"

#include "dialog_frame.h"
#include "program_icon.h"
#include "ui_about_dlg.h"

namespace valdex {
namespace {

// The wrapped texts' width, in average characters.
constexpr int kTextColumns = 52;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
    m_ui->setupUi(this);
    OfferOnlyClosing(*this);
    setWindowModality(Qt::WindowModal);
    m_ui->iconLabel->setPixmap(ProgramIcon().pixmap(48, 48));
    m_ui->versionLabel->setText(QStringLiteral("Valdex Version " VALDEX4_VERSION));
    // Measured in the dialog's own font, so the line length follows the font size: an average
    // character of 7 pixels gives 52 * 7 = 364.
    const int textWidth = fontMetrics().averageCharWidth() * kTextColumns;
    m_ui->purposeLabel->setFixedWidth(textWidth);
    m_ui->licenceLabel->setFixedWidth(textWidth);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

} // namespace valdex
