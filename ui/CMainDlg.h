#pragma once

#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "platform/message_boxes.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "polling/answer.h"
#include "polling/received_text.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QContextMenuEvent;
class QKeyEvent;

namespace Ui {
class CMainDlg;
}

namespace valdex {
struct DumpEntry;
struct Today;
} // namespace valdex

// State of the poll run.
enum class PollState { Idle = 0, Loopback = 1, Scan = 2, ClockRead = 3, ClockSet = 4, Dump = 5 };

// What the main window needs from the platform; tests pass fakes and recorders.
struct MainDlgServices {
    valdex::Clock* clock = nullptr;
    valdex::MessageBoxes* messages = nullptr;
    std::unique_ptr<valdex::SerialPort> serial;
    std::unique_ptr<valdex::Timers> timers;
};

// The main window: the home of all of the program's state. The handlers of each subsystem live
// in the folder of that subsystem (config/, polling/, counts/, ui/).
class CMainDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainDlg)

  public:
    static constexpr int kResponseTimer = 1000;
    static constexpr int kAutoExitTimer = 888;
    // The line has been quiet long enough for what arrived to count as one answer.
    static constexpr int kAnswerQuietTimer = 1001;
    // The overall deadline of the letter being called or of the found unit's conversation.
    static constexpr int kDeadlineTimer = 1002;
    // The trace pane was refreshed a moment ago; newer text waits for this.
    static constexpr int kTraceRefreshTimer = 1003;

    // commandLine: the program's arguments joined with single spaces.
    CMainDlg(MainDlgServices services, std::string commandLine, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Returns false when the configuration could not be read; the caller then ends the process
    // at once, without the exit steps.
    bool OnInitDialog();

    // Members to controls (toControls true) or controls to members.
    void UpdateData(bool fromControls);

    // ui/ : window
    void OnAbout();
    // ui/ : manual commands and unit menu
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
    // ui/ : settings
    void OnSettings();

    // config/ : configuration file
    bool ReadConfigFile();
    void SaveSettingsToConfig();
    void SaveRunToConfig();
    void saveConfigText(const std::string& text);
    // config/ : activity log and error file
    bool OpenActivityLog();
    void LogText(const std::string& text);
    void WriteErrorFile();

    // polling/ : poll run
    void StartPollRun();
    void OnSerialEvent(unsigned events);
    void OnTimer(int id);
    void EndPollRun();
    // polling/ : unit clock
    bool ClockCheck(const std::string& unitTimeText);

    // counts/ : dump correction and unit data files
    int CorrectDump(const std::string& dumpText, std::string& output);
    void ShiftEntryHours(int hours, valdex::DumpEntry& entry);
    // The computer's date, which places the labels of a dump in their years.
    valdex::Today today() const;
    // Returns whether the unit's file now holds the text.
    bool SaveUnitData(char letter, const std::string& text);

    // Read-only views for tests and helpers.
    PollState state() const { return m_state; }
    QTreeWidget* tree() const { return m_tree; }
    const std::string& errorText() const { return m_errorText; }
    const std::string& traceText() const { return m_traceText; }
    const std::string& statusText() const { return m_statusText; }
    const std::string& arg2() const { return m_arg2; }
    bool manualMode() const { return m_manualMode; }
    // The poll run could not start: the port could not be opened or set up.
    bool portFailed() const { return m_portFailed; }

    // The image index a tree item was inserted with (-1 for no item).
    static int TreeItemImage(const QTreeWidgetItem* item);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class CMainDlgTestAccess;

    // ui/ : window helpers
    void setupControls();
    void setupTreeImages();
    QTreeWidgetItem* addTreeItem(QTreeWidgetItem* parent, const std::string& text, int image);
    // ui/ : trace pane
    void setupTracePane();
    void appendTrace(const std::string& text);
    void refreshTrace();
    void onTraceRefreshTimer();
    void showNewTrace();
    void showTraceTail();
    void takeEditedTrace();
    void scrollTraceToEnd();
    void enableSettingsButton();
    void enableLoopbackButton();
    void refreshTextFields();
    void postQuit();
    // polling/ helpers
    void reportPortFailure();
    void callLetter();
    void onLineQuiet();
    void discardAnswer();
    bool handleAnswer(const valdex::Answer& answer);
    bool inUnitConversation() const;
    void abandonUnit();
    void reportUnitError(const std::string& message);
    void onDeadline();
    void onUnitEcho();
    void readUnitClock();
    void sendNextClockCharacter();
    bool finishClockSetting();
    void finishDump();
    void writeByte(char byte);
    void onPortLost(const std::string& portName);

    // Members in the order of the design.
    QProgressBar* m_progress = nullptr;
    QTreeWidget* m_tree = nullptr;
    std::string m_commandText;
    std::string m_traceText;
    std::string m_statusText;
    QIcon m_hIcon;
    std::unique_ptr<valdex::SerialPort> m_serial;
    QList<QIcon> m_images;
    bool m_clockOk = false;
    bool m_manualClockSet = false;
    bool m_autoExit = false;
    bool m_anyDumpDone = false;
    bool m_manualMode = false;
    std::array<bool, 16> m_unitDone{};
    bool m_logNonStoreHourEntrance = false;
    bool m_logError = false;
    bool m_logAll = false;
    bool m_debugMode = false;
    std::string m_boxVersion;
    char m_unit = 'a';
    valdex::AppendOnlyFile m_logFile;
    QTreeWidgetItem* m_unitItem = nullptr;
    std::string m_rxText;
    std::string m_portName;
    std::string m_arg2;
    std::string m_errorText;
    std::string m_clockSetText;
    std::string m_unitsKnown;
    std::string m_unitsFound;
    valdex::CalTime m_storeHourStart = 0;
    valdex::CalTime m_storeHourEnd = 0;
    std::array<valdex::CalTime, 16> m_lastDumpTime{};
    std::array<valdex::CalTime, 16> m_newDumpTime{};
    int m_clockErrorMin = 0;
    int m_maxClockErrorMin = 5;
    int m_timeoutMs = 0;
    int m_unitCount = 0;
    int m_clockSetPos = 0;
    int m_retriesLeft = 3;
    int m_autoExitMin = 0;
    int m_baud = 0;
    int m_dataBits = 0;
    int m_parity = 0;
    int m_stopBits = 0;
    int m_handshaking = 0;
    PollState m_state = PollState::Idle;

    // Platform services and window parts that the design keeps outside its member list.
    valdex::Clock* m_clock;
    valdex::MessageBoxes* m_messages;
    std::unique_ptr<valdex::Timers> m_timers;
    std::unique_ptr<Ui::CMainDlg> m_ui;
    std::string m_commandLine;
    // Per unit: its dump was received and saved in this run. Only these units get a new last-dump
    // time at exit, so hours whose counts were never saved are collected again next time.
    std::array<bool, 16> m_unitDumped{};
    // Length of m_traceText already in the trace pane, so a refresh appends only what is new.
    std::size_t m_traceShown = 0;
    // The operator typed into the trace pane since the last transfer.
    bool m_traceEdited = false;
    bool m_refreshingTrace = false;
    bool m_portFailed = false;
    // log.all could not be opened; it is not tried again on every received piece.
    bool m_logUnavailable = false;
    // The correction rejected the last dump (a format error): its counts are not saved.
    bool m_dumpRejected = false;
    // Characters in the trace pane's last line, so that an endless line is shown in rows.
    std::size_t m_traceColumn = 0;
    // Received bytes become text the same way whatever reads they came in.
    valdex::ReceivedTextCleaner m_rxCleaner;
    // The answer arriving now, complete once the line falls quiet.
    valdex::Answer m_answer;
};
