#pragma once

#include "collector/collector.h"
#include "collector/command_line.h"
#include "command_history.h"
#include "platform/clock.h"
#include "platform/message_boxes.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "polling/poll_events.h"
#include "report_window/report_launcher.h"
#include "sent_marks.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <map>
#include <memory>
#include <string>

class QProgressBar;
class QTextCursor;
class QTreeWidget;
class QTreeWidgetItem;
class QContextMenuEvent;
class QKeyEvent;

namespace Ui {
class CMainDlg;
}

namespace valdex {

class WindowStart;

// What the main window needs from the platform; tests pass fakes and recorders.
struct MainDlgServices {
    Clock* clock = nullptr;
    MessageBoxes* messages = nullptr;
    std::unique_ptr<SerialPort> serial;
    // The collection's timers (see PollRun::Timers and Collector::Services).
    std::unique_ptr<Timer> responseTimer;
    std::unique_ptr<Timer> answerQuietTimer;
    std::unique_ptr<Timer> deadlineTimer;
    std::unique_ptr<Timer> autoExitTimer;
    // The window's own: the trace pane was refreshed a moment ago; newer text waits for it.
    std::unique_ptr<Timer> traceRefreshTimer;
    // Readable once the program has been asked to close; -1: never.
    int closeRequestFd = -1;
};

// The main window: shows what the collector reports (units and their messages in the tree,
// the received text in the trace pane, the status) and hands the operator's commands and
// settings to it. It is an ordinary top-level window, run by the application's event loop.
class CMainDlg final : public QDialog, public PollEvents {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainDlg)

  public:
    // words: what the program's words ask for, manual mode or the run's options.
    CMainDlg(MainDlgServices services, CommandLineSplit words, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Returns false when the configuration could not be read; the caller then ends the program
    // without the exit steps.
    bool OnInitDialog();

    // Members to controls (toControls true) or controls to members.
    void UpdateData(bool fromControls);

    void OnAbout();
    // The reports window, on all doors or on the unit selected in the tree.
    void OnReports();
    void OnShowCounts();
    // A new poll run, started by the operator.
    void OnCollectNow();
    // Manual commands and the unit menu
    void OnSendCommand();
    void OnCommandA();
    void OnCommandC();
    void OnCommandD();
    void OnCommandH();
    void OnCommandT();
    void OnSetCurrentTime();
    void OnLoopbackTest();
    void OnSelectUnit();
    void OnTreeRightClick(const QPoint& position);
    void OnSettings();
    // Empties the trace pane and the trace.
    void OnClearTrace();

    // PollEvents: what the collection reports, shown.
    void unitFound(char letter) override;
    void unitMessage(char letter, const std::string& text, Severity severity, bool expand) override;
    void runMessage(const std::string& text, Severity severity) override;
    void statusChanged(const std::string& text) override;
    void progressChanged(int value) override;
    void traceAppended(const std::string& text) override;
    void messageBox(const std::string& text, MessageKind kind, const std::string& reason) override;
    void runEnded(bool portOpen) override;
    void quit() override;

    // Read-only views for tests and helpers.
    const Collector& collector() const { return m_collector; }
    // The collector's exit steps, once the window has closed.
    RunOutcome finishRun() { return m_collector.finish(); }
    QTreeWidget* tree() const { return m_tree; }
    const std::string& traceText() const { return m_traceText; }
    const std::string& statusText() const { return m_statusText; }
    bool manualMode() const { return m_manualMode; }

    // The image index a tree item was inserted with (-1 for no item).
    static int TreeItemImage(const QTreeWidgetItem* item);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setupControls();
    void connectControls();
    void setupTreeImages();
    void resetTree();
    QTreeWidgetItem* addTreeItem(QTreeWidgetItem* parent, const QString& text, int image);
    // The data folder and the port, in the title and above the tree.
    void showPlace();
    // Which controls may be used: the line's need an open port, Settings and Collect Now wait
    // for the poll run.
    void enableControls();
    // The context menu of the focused control, as a right click on it would open it.
    void openFocusContextMenu();
    void stepCommandHistory(bool older);
    // Trace pane
    void setupTracePane();
    void openTraceMenu(const QPoint& position);
    void appendTrace(const std::string& text);
    void showSent(const std::string& text);
    void refreshTrace();
    void showHeldBackTrace();
    void showNewTrace();
    void showTraceTail();
    void insertTrace(QTextCursor& cursor, std::size_t from, std::size_t firstMark);
    void insertReceived(QTextCursor& cursor, std::size_t from, std::size_t to);
    void insertSent(QTextCursor& cursor, const std::string& text);
    void takeEditedTrace();
    void scrollTraceToEnd();
    void refreshTextFields();

    // Sizes the window for its screen and minimises it in automatic mode; a child of the window.
    WindowStart* m_start = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeWidget* m_tree = nullptr;
    std::string m_commandText;
    std::string m_traceText;
    std::string m_statusText;
    QIcon m_hIcon;
    QList<QIcon> m_images;
    bool m_manualMode = false;
    // A poll run, started at the start or by Collect Now, has not ended yet.
    bool m_runGoing = false;
    // Each found unit's item, under which its messages go.
    std::map<char, QTreeWidgetItem*> m_unitItems;
    CommandHistory m_history;

    MessageBoxes* m_messages;
    std::unique_ptr<SerialPort> m_serial;
    std::unique_ptr<Timer> m_responseTimer;
    std::unique_ptr<Timer> m_answerQuietTimer;
    std::unique_ptr<Timer> m_deadlineTimer;
    std::unique_ptr<Timer> m_autoExitTimer;
    std::unique_ptr<Timer> m_traceRefreshTimer;
    std::unique_ptr<Ui::CMainDlg> m_ui;
    const CommandLineSplit m_words;
    // Length of m_traceText already in the trace pane, so a refresh appends only what is new.
    std::size_t m_traceShown = 0;
    // What the operator sent, shown in the pane among the received text.
    SentMarks m_sent;
    // The operator typed into the trace pane since the last transfer.
    bool m_traceEdited = false;
    bool m_refreshingTrace = false;
    // Characters in the trace pane's last line, so that an endless line is shown in rows.
    std::size_t m_traceColumn = 0;
    Collector m_collector;
    ReportLauncher m_reports;
};

} // namespace valdex
