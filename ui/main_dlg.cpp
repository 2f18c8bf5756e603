#include "main_dlg.h"

#include "about_dlg.h"
#include "dialog_units.h"
#include "latin1.h"
#include "program_icon.h"
#include "tree_lines_style.h"
#include "ui_main_dlg.h"
#include "window_start.h"

#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

namespace valdex {
namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kRootImage = 0;
constexpr const char* kCollectNowItemText = "Collect &Now";
constexpr const char* kReportsItemText = "&Reports…";
constexpr const char* kAboutItemText = "&About Valdex…";

} // namespace

CMainDlg::CMainDlg(MainDlgServices services, CommandLineSplit words, QWidget* parent)
    : QDialog(parent), m_hIcon(ProgramIcon()), m_messages(services.messages),
      m_serial(std::move(services.serial)), m_responseTimer(std::move(services.responseTimer)),
      m_answerQuietTimer(std::move(services.answerQuietTimer)),
      m_deadlineTimer(std::move(services.deadlineTimer)),
      m_autoExitTimer(std::move(services.autoExitTimer)),
      m_traceRefreshTimer(std::move(services.traceRefreshTimer)),
      m_ui(std::make_unique<Ui::CMainDlg>()), m_words(words),
      m_collector({*m_serial,
                   {*m_responseTimer, *m_answerQuietTimer, *m_deadlineTimer},
                   *m_autoExitTimer,
                   *services.clock,
                   *this,
                   services.closeRequestFd},
                  m_words.options) {
    setupControls();
    m_traceRefreshTimer->onTimeout = [this] { showHeldBackTrace(); };
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::setupControls() {
    m_ui->setupUi(this);
    // An ordinary top-level window, so that taskbars give it a button of its own; a dialog
    // without a parent would be transient for Qt's hidden leader window.
    setWindowFlags(Qt::Window);
    m_start = new WindowStart(*this, DialogUnitsSize(this));
    m_progress = m_ui->progressBar;
    m_tree = m_ui->unitTree;
    auto* treeStyle = new TreeLinesStyle;
    treeStyle->setParent(m_tree);
    m_tree->setStyle(treeStyle);
    setupTracePane();
    m_ui->commandEdit->installEventFilter(this);
    m_tree->installEventFilter(this);
    connectControls();
}

void CMainDlg::connectControls() {
    connect(m_ui->settingsButton, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    connect(m_ui->collectNowButton, &QPushButton::clicked, this, &CMainDlg::OnCollectNow);
    connect(m_ui->sendCommandButton, &QPushButton::clicked, this, &CMainDlg::OnSendCommand);
    connect(m_ui->aCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandA);
    connect(m_ui->cCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandC);
    connect(m_ui->dCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandD);
    connect(m_ui->hCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandH);
    connect(m_ui->tCommandButton, &QPushButton::clicked, this, &CMainDlg::OnCommandT);
    connect(m_ui->setTimeButton, &QPushButton::clicked, this, &CMainDlg::OnSetCurrentTime);
    connect(m_ui->loopbackButton, &QPushButton::clicked, this, &CMainDlg::OnLoopbackTest);
    connect(m_ui->clearTraceButton, &QPushButton::clicked, this, &CMainDlg::OnClearTrace);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CMainDlg::OnTreeRightClick);
}

bool CMainDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_hIcon);
    setupTreeImages();
    resetTree();
    m_progress->setRange(0, 15);
    showPlace();
    m_runGoing = true;
    if (!m_collector.start())
        return false;
    showPlace();
    enableControls();
    // Qt would give the focus to the default button; the command box is where the operator
    // types.
    m_ui->commandEdit->setFocus();

    m_manualMode = m_words.manualMode;
    if (!m_manualMode)
        m_start->minimiseWhenMapped();
    return true;
}

void CMainDlg::setupTreeImages() {
    const QPixmap strip(QStringLiteral(":/images/tree_images.xpm"));
    QImage image = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    const QBitmap mask = QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 255, 255)));
    QPixmap masked = QPixmap::fromImage(image);
    masked.setMask(mask);
    m_images.clear();
    for (int index = 0; index < 7; ++index)
        m_images.append(QIcon(masked.copy(index * 26, 0, 26, 20)));
    m_tree->setIconSize(QSize(26, 20));
}

// The tree holds one run's units and messages: the root item "Door Units" alone at the start
// of each.
void CMainDlg::resetTree() {
    m_unitItems.clear();
    m_tree->clear();
    addTreeItem(nullptr, QStringLiteral("Door Units"), kRootImage);
}

QTreeWidgetItem* CMainDlg::addTreeItem(QTreeWidgetItem* parent, const QString& text, int image) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kImageRole, image);
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images.at(image));
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

int CMainDlg::TreeItemImage(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// Everything the window does depends on the working folder and the port, so both stay in
// sight; the title bar has them for the taskbar as well. The display name follows them there.
void CMainDlg::showPlace() {
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    const QString port = Latin1ToQString(m_collector.settings().portName);
    setWindowTitle(port.isEmpty() ? folder : folder + QStringLiteral(" — ") + port);
    m_ui->folderLabel->setText(QStringLiteral("Folder: ") + folder);
    m_ui->portLabel->setText(QStringLiteral("Port: ") + port);
}

// The commands to a unit are written to the port, so without an open port they could only fail
// silently; the status line and the tree say why the port is not open. Whether it is open is
// asked of the port itself, which a vanished device closes during a run.
void CMainDlg::enableControls() {
    const bool portOpen = m_serial->isOpen();
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->setTimeButton), static_cast<QWidget*>(m_ui->aCommandButton),
          static_cast<QWidget*>(m_ui->dCommandButton), static_cast<QWidget*>(m_ui->cCommandButton),
          static_cast<QWidget*>(m_ui->hCommandButton), static_cast<QWidget*>(m_ui->tCommandButton),
          static_cast<QWidget*>(m_ui->commandEdit), static_cast<QWidget*>(m_ui->sendCommandButton)})
        control->setEnabled(portOpen);
    m_ui->loopbackButton->setEnabled(portOpen && !m_runGoing);
    m_ui->settingsButton->setEnabled(!m_runGoing);
    m_ui->collectNowButton->setEnabled(!m_runGoing && !m_collector.pollRun().running());
}

void CMainDlg::UpdateData(bool fromControls) {
    if (fromControls) {
        m_commandText = QStringToLatin1(m_ui->commandEdit->text());
        takeEditedTrace();
        return;
    }
    m_ui->commandEdit->setText(Latin1ToQString(m_commandText));
    m_ui->statusLabel->setText(Latin1ToQString(m_statusText));
    m_ui->statusLabel->setToolTip(m_ui->statusLabel->text());
    refreshTrace();
}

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

// The tree shows the new run from its start; the old run's books are closed by the collector.
void CMainDlg::OnCollectNow() {
    resetTree();
    m_progress->setValue(0);
    m_runGoing = true;
    if (!m_collector.collectNow())
        m_runGoing = false;
    enableControls();
}

// Linux window managers offer no way to add to the window menu, so the About item lives in a
// context menu on the window's background (and on F1).
void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* collectNow =
        menu.addAction(QString::fromUtf8(kCollectNowItemText), this, &CMainDlg::OnCollectNow);
    collectNow->setEnabled(m_ui->collectNowButton->isEnabled());
    menu.addAction(QString::fromUtf8(kReportsItemText), this, &CMainDlg::OnReports);
    menu.addSeparator();
    menu.addAction(QString::fromUtf8(kAboutItemText), this, &CMainDlg::OnAbout);
    menu.exec(event->globalPos());
}

// Shift+F10 opens the focused control's context menu, as the Menu key does: the tree's on its
// current item, the trace pane's, or on any other control the window's.
void CMainDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OnAbout();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        openFocusContextMenu();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Where the keyboard is: the current item of a tree, the cursor of a text.
void CMainDlg::openFocusContextMenu() {
    QWidget* focus = focusWidget() ? focusWidget() : this;
    const QPoint position = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, position, focus->mapToGlobal(position));
    QApplication::sendEvent(focus, &event);
}

// Up and Down in the command box step through the commands sent before. The tree's menu opened
// from the keyboard belongs to its current item, as a right click's belongs to the item clicked.
bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->commandEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepCommandHistory(key == Qt::Key_Up);
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        OnTreeRightClick(m_tree->visualItemRect(m_tree->currentItem()).center());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CMainDlg::stepCommandHistory(bool older) {
    const std::optional<std::string> command =
        older ? m_history.older(QStringToLatin1(m_ui->commandEdit->text())) : m_history.newer();
    if (command)
        m_ui->commandEdit->setText(Latin1ToQString(*command));
}

} // namespace valdex
