/*
 * Builds the box from its generated form, scaled by the dialog font; OK closes it with the
 * accepted result.
 */
#include "CAboutDlg.h"

#include "dialog_units.h"
#include "ui_CAboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
    m_ui->setupUi(this);
    valdex::ApplyDialogUnits(this);
    m_ui->iconLabel->setPixmap(QPixmap(QStringLiteral(":/images/icon32.xpm")));
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
