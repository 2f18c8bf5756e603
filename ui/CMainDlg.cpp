/*
 * Builds the main window and carries its texts between members and controls. The constructor wires
 * the buttons, the tree's context menu and the trace refresh timer, and hands the collector its
 * port, timers, clock and the window itself. OnInitDialog then fills the controls, builds the tree
 * and starts the collector, in that order. Command and status texts are held as Latin-1 strings
 * and converted at the controls by UpdateData. Tree items carry their image index as data, so it
 * can be read back later.
 */
#include "CMainDlg.h"

#include "CAboutDlg.h"
#include "collector/command_line.h"
#include "dialog_units.h"
#include "latin1.h"
#include "tree_lines_style.h"
#include "ui_CMainDlg.h"
#include "window_start.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>
#include <climits>

namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kRootImage = 0;
constexpr const char* kAboutItemText = "&About Kestra...";
constexpr const char* kReportsItemText = "&Reports…";

} // namespace

// Members are initialised in declaration order, not in the order written here, so m_serial,
// m_timers and m_commandLine must be declared before m_collector, which is built from them.
CMainDlg::CMainDlg(MainDlgServices services, std::string commandLine, QWidget* parent)
    : QDialog(parent), m_messages(services.messages), m_serial(std::move(services.serial)),
      m_timers(std::move(services.timers)), m_traceTimers(std::move(services.traceTimers)),
      m_ui(std::make_unique<Ui::CMainDlg>()), m_commandLine(std::move(commandLine)),
      m_collector({*m_serial, *m_timers, *services.clock, *this, services.closeRequestFd},
                  valdex::SplitCommandLine(m_commandLine).arg2) {
    m_hIcon.addFile(QStringLiteral(":/images/icon32.xpm"), QSize(32, 32));
    m_hIcon.addFile(QStringLiteral(":/images/icon16.xpm"), QSize(16, 16));
    setupControls();
    m_traceTimers->onTimeout = [this](int) { onTraceRefreshTimer(); };
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::setupControls() {
    m_ui->setupUi(this);
    // An ordinary top-level window, so that taskbars give it a button of its own; a dialog
    // without a parent would be transient for Qt's hidden leader window.
    setWindowFlags(Qt::Window);
    m_start = new valdex::WindowStart(*this, valdex::DialogUnitsSize(this));
    m_progress = m_ui->progressBar;
    m_tree = m_ui->unitTree;
    auto* treeStyle = new valdex::TreeLinesStyle;
    // QWidget::setStyle takes no ownership; with the tree as its parent, the style is freed
    // together with it.
    treeStyle->setParent(m_tree);
    m_tree->setStyle(treeStyle);
    setupTracePane();

    connect(m_ui->settingsButton, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    connect(m_ui->sendCommandButton, &QPushButton::clicked, this, &CMainDlg::OnSendCommand);
    connect(m_ui->aCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandA);
    connect(m_ui->cCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandC);
    connect(m_ui->dCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandD);
    connect(m_ui->hCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandH);
    connect(m_ui->tCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandT);
    connect(m_ui->setTimeButton, &QPushButton::clicked, this, &CMainDlg::OnSetCurrentTime);
    connect(m_ui->loopbackButton, &QPushButton::clicked, this, &CMainDlg::OnLoopbackTest);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CMainDlg::OnTreeRightClick);
}

bool CMainDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_hIcon);
    setupTreeImages();
    // Must follow setupTreeImages, because addTreeItem looks the icon up in m_images as it creates
    // the item.
    addTreeItem(nullptr, "Door Units", kRootImage);
    m_progress->setRange(0, 15);
    if (!m_collector.start())
        return false;
    // Qt would give the focus to the default button; the command box comes first in tab order.
    m_ui->commandEdit->setFocus();

    // Manual mode holds when SplitCommandLine leaves nothing in rest; otherwise the window is told
    // to minimise once it is mapped.
    m_manualMode = valdex::SplitCommandLine(m_commandLine).rest.empty();
    if (!m_manualMode)
        m_start->minimiseWhenMapped();
    return true;
}

void CMainDlg::setupTreeImages() {
    const QPixmap strip(QStringLiteral(":/images/tree_images.xpm"));
    QImage image = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    // White pixels become transparent, so white cannot be used as a visible colour in the strip.
    const QBitmap mask = QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 255, 255)));
    QPixmap masked = QPixmap::fromImage(image);
    masked.setMask(mask);
    m_images.clear();
    // Seven tiles of 26 by 20 pixels lie side by side: index 2 is cut from x = 52, and index 6
    // covers x = 156 to 181.
    for (int index = 0; index < 7; ++index)
        m_images.append(QIcon(masked.copy(index * 26, 0, 26, 20)));
    m_tree->setIconSize(QSize(26, 20));
}

// The parent owns the returned item, or the tree does when parent is null. An index outside
// m_images is still stored, but the item gets no icon.
QTreeWidgetItem* CMainDlg::addTreeItem(QTreeWidgetItem* parent, const std::string& text,
                                       int image) {
    auto* item = new QTreeWidgetItem(QStringList{valdex::FromLatin1(text)});
    item->setData(0, kImageRole, image);
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images.at(image));
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

// An item without a stored index reads as 0, the same value as kRootImage.
int CMainDlg::TreeItemImage(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// True takes in the command box and any edited trace; false writes the members out. The status
// text only goes outwards.
void CMainDlg::UpdateData(bool fromControls) {
    if (fromControls) {
        m_commandText = valdex::ToLatin1(m_ui->commandEdit->text());
        takeEditedTrace();
        return;
    }
    m_ui->commandEdit->setText(valdex::FromLatin1(m_commandText));
    m_ui->statusLabel->setText(valdex::FromLatin1(m_statusText));
    refreshTrace();
}

// Call UpdateData(true) first to keep what is being typed: this rewrites the command box from
// m_commandText.
void CMainDlg::refreshTextFields() {
    UpdateData(false);
    scrollTraceToEnd();
}

void CMainDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainDlg::OnReports() {
    m_reports.show();
}

// Linux window managers offer no way to add to the window menu, so the About item lives in a
// context menu on the window's background (and on F1).
void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QString::fromLatin1(kAboutItemText), this, &CMainDlg::OnAbout);
    // The ellipsis is a single non-ASCII character, so this text needs fromUtf8; fromLatin1 would
    // show each of its bytes separately.
    menu.addAction(QString::fromUtf8(kReportsItemText), this, &CMainDlg::OnReports);
    menu.exec(event->globalPos());
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OnAbout();
        return;
    }
    // Other keys keep the dialog's own handling, such as Escape and Enter.
    QDialog::keyPressEvent(event);
}
