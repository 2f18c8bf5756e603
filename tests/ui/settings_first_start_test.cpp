#include "config/config_text.h"
#include "config/config_values.h"
#include "settings_sheet_driver.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/first_start.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A window's first start in a folder without a readable valdex4.ini: the box, the file made from
// the example that the package installs, and the settings sheet on it.
namespace {

using valdex::SettingsSheet;
using namespace valdex::test;

using Step = std::function<void(QWidget& window)>;

// Works the modal windows the first start opens, each by the next step as it appears. A window
// its step leaves open is closed as by Escape, so that a failing test never hangs.
class ModalSteps final {
  public:
    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { workTheOpenWindow(); });
        m_timer.start(5);
    }

    std::size_t done() const { return m_done; }

  private:
    void workTheOpenWindow() {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible() || window->property("worked").isValid())
            return;
        window->setProperty("worked", true);
        if (m_done < m_steps.size())
            m_steps[m_done++](*window);
        else
            ADD_FAILURE() << "an unexpected window: " << window->metaObject()->className();
        if (window->isVisible())
            QTest::keyClick(window, Qt::Key_Escape);
    }

    std::vector<Step> m_steps;
    std::size_t m_done = 0;
    QTimer m_timer;
};

// What the box said and offered.
struct SeenBox {
    QString text;
    QString details;
    QStringList buttons;
};

SeenBox Look(QWidget& window) {
    auto& box = dynamic_cast<QMessageBox&>(window);
    SeenBox seen{box.text(), box.informativeText(), {}};
    for (QAbstractButton* button : box.buttons())
        seen.buttons.append(button->text().remove('&'));
    seen.buttons.sort();
    return seen;
}

Step LookAndPress(SeenBox& seen, const QString& button) {
    return [&seen, button](QWidget& window) {
        seen = Look(window);
        for (QAbstractButton* shown : dynamic_cast<QMessageBox&>(window).buttons()) {
            if (shown->text().remove('&') == button)
                return QTest::mouseClick(shown, Qt::LeftButton);
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    };
}

Step OnTheSheet(const std::function<void(SettingsSheet&)>& operate) {
    return [operate](QWidget& window) { operate(dynamic_cast<SettingsSheet&>(window)); };
}

const std::string kExample = ReadTextFile(EXAMPLE_INI);

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

class FirstStartTest : public testing::Test {
  protected:
    bool runFirstStart(std::vector<Step> steps, const std::string& example = EXAMPLE_INI) {
        ModalSteps modal(std::move(steps));
        const bool ready = valdex::RunFirstStart(example, messages);
        stepsDone = modal.done();
        return ready;
    }

    ScopedWorkDir workDir;
    RecordingMessageBoxes messages;
    std::size_t stepsDone = 0;
};

TEST_F(FirstStartTest, AMissingFileIsMadeFromTheExampleAndTheSheetEditsIt) {
    SeenBox box;
    ASSERT_TRUE(runFirstStart(
        {LookAndPress(box, "Create valdex4.ini"), OnTheSheet([](SettingsSheet& sheet) {
             ClickTab(sheet, kCommunicationTab);
             TypeInto(ComControl<QComboBox>(sheet, kPortList)->lineEdit(), "/dev/ttyUSB7");
             ClickOk(sheet);
         })}));
    EXPECT_EQ(stepsDone, 2u);
    EXPECT_EQ(box.text, "Error Reading valdex4.ini");
    EXPECT_TRUE(box.details.contains("Folder: " + QDir::currentPath()))
        << box.details.toStdString();
    EXPECT_TRUE(box.details.contains("valdex4.ini: No such file or directory"));
    EXPECT_TRUE(box.details.contains(EXAMPLE_INI));
    EXPECT_EQ(box.buttons, QStringList({"Create valdex4.ini", "Quit"}));
    // The chosen port, and every other line of the example as it was, comments and all.
    EXPECT_EQ(ReadTextFile("valdex4.ini"),
              Replaced(kExample, "PORT=/dev/ttyUSB0\r\n", "PORT=/dev/ttyUSB7\r\n"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FirstStartTest, ACancelledSheetKeepsTheExample) {
    SeenBox box;
    ASSERT_TRUE(runFirstStart(
        {LookAndPress(box, "Create valdex4.ini"),
         OnTheSheet([](SettingsSheet& sheet) { ClickButton(sheet, QDialogButtonBox::Cancel); })}));
    EXPECT_EQ(stepsDone, 2u);
    EXPECT_EQ(ReadTextFile("valdex4.ini"), kExample);
}

// Store hours that do not end after they start are refused, and the sheet opens again on what
// was chosen, so nothing is lost to the refusal.
TEST_F(FirstStartTest, RefusedStoreHoursOpenTheSheetAgain) {
    SeenBox box;
    QTime shownAgain;
    ASSERT_TRUE(runFirstStart({LookAndPress(box, "Create valdex4.ini"),
                               OnTheSheet([](SettingsSheet& sheet) {
                                   OptionsControl<QTimeEdit>(sheet, kTimeTo)->setTime(QTime(7, 0));
                                   ClickOk(sheet);
                               }),
                               OnTheSheet([&shownAgain](SettingsSheet& sheet) {
                                   shownAgain = OptionsControl<QTimeEdit>(sheet, kTimeTo)->time();
                                   OptionsControl<QTimeEdit>(sheet, kTimeTo)->setTime(QTime(22, 0));
                                   ClickOk(sheet);
                               })}));
    EXPECT_EQ(stepsDone, 3u);
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Store Hour end time should be later than start time"});
    EXPECT_EQ(shownAgain, QTime(7, 0));
    EXPECT_EQ(ReadTextFile("valdex4.ini"),
              Replaced(kExample, "STORE_HOUR_END=21:00\r\n", "STORE_HOUR_END=22:00\r\n"));
}

TEST_F(FirstStartTest, QuittingMakesNoFile) {
    SeenBox box;
    EXPECT_FALSE(runFirstStart({LookAndPress(box, "Quit")}));
    EXPECT_EQ(stepsDone, 1u);
    EXPECT_FALSE(FileExists("valdex4.ini"));
}

// Where no valdex4.ini can be made from the example, the box says why and offers only to quit;
// a valdex4.ini that is there but cannot be read is never replaced.
TEST_F(FirstStartTest, WithoutAWayToMakeTheFileTheBoxOffersOnlyToQuit) {
    const struct {
        const char* name;
        bool configIsAFolder;
        std::string example;
        const char* reason;
        const char* wayOn;
    } rows[] = {
        {"example missing", false, "/nonexistent/share/doc/valdex/examples/valdex4.ini",
         "valdex4.ini: No such file or directory",
         "/nonexistent/share/doc/valdex/examples/valdex4.ini is not there"},
        {"file unreadable", true, EXAMPLE_INI, "valdex4.ini: is not a regular file",
         "Make valdex4.ini readable"},
    };
    for (const auto& row : rows) {
        std::filesystem::remove_all("valdex4.ini");
        if (row.configIsAFolder)
            std::filesystem::create_directory("valdex4.ini");
        SeenBox box;
        EXPECT_FALSE(runFirstStart({LookAndPress(box, "Quit")}, row.example)) << row.name;
        EXPECT_EQ(box.buttons, QStringList({"Quit"})) << row.name;
        EXPECT_TRUE(box.details.contains(row.reason)) << box.details.toStdString();
        EXPECT_TRUE(box.details.contains(row.wayOn)) << box.details.toStdString();
        EXPECT_EQ(std::filesystem::is_directory("valdex4.ini"), row.configIsAFolder) << row.name;
        EXPECT_EQ(FileExists("valdex4.ini"), row.configIsAFolder) << row.name;
    }
}

TEST_F(FirstStartTest, AReadableFileNeedsNoFirstStart) {
    WriteTextFile("valdex4.ini", ConfigFileText());
    EXPECT_TRUE(runFirstStart({}));
    EXPECT_EQ(ReadTextFile("valdex4.ini"), ConfigFileText());
}

// The shipped example is a whole configuration, and its notes never hold a key: the reader takes
// the first occurrence of a key anywhere in the text, a note's included.
TEST(ShippedExample, EveryKeyIsReadFromItsOwnLine) {
    valdex::ConfigValues values;
    ASSERT_TRUE(valdex::ReadConfigValues(kExample, values).ok);
    for (const char* key :
         {"PORT=", "BAUD=", "DATA_BITS=", "PARITY=", "STOP_BITS=", "HANDSHAKING=", "TIMEOUT=",
          "UNITS_FOUND=", "STORE_HOUR_START=", "STORE_HOUR_END=", "LOG_NON_STORE_HOUR_ENTRANCE=",
          "LOG_ERROR=", "LOG_ALL=", "DEBUG_MODE=", "BOX_VER=", "AUTO_EXIT=", "AUTO_EXIT_INT="}) {
        const std::size_t at = kExample.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_TRUE(at == 0 || kExample[at - 1] == '\n') << key << " first stands inside a line";
    }
    for (const char* absent : {"LAST_DUMP_", "ARCHIVE=", "STORE=", "TIME_ZONE="})
        EXPECT_EQ(kExample.find(absent), std::string::npos) << absent;
    // Keys a run adds go before "#END", which must be the last line.
    EXPECT_EQ(kExample.find("#END"), kExample.size() - 6);
    EXPECT_EQ(kExample.substr(kExample.size() - 6), "#END\r\n");
    EXPECT_EQ(values.portName, "/dev/ttyUSB0");
    EXPECT_EQ(values.baud, 9600);
    EXPECT_TRUE(values.autoExit);
    EXPECT_EQ(values.autoExitMin, 30);
}

} // namespace
