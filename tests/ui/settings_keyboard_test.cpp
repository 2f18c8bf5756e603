#include "settings_sheet_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTabBar>
#include <QWidget>
#include <vector>

// The sheet worked from the keyboard alone: every control has an Alt key of its own, and Tab
// goes through the controls in the order they stand, then to the buttons.
namespace {

using valdex::SettingsSheet;
using namespace valdex::test;

// The control that has the focus: the widget with a control id that holds it, or the tab bar or
// a button itself.
QWidget* FocusedControl(SettingsSheet& sheet) {
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &sheet;
         widget = widget->parentWidget()) {
        if (widget->property("controlId").isValid() || qobject_cast<QTabBar*>(widget) ||
            qobject_cast<QAbstractButton*>(widget))
            return widget;
    }
    return nullptr;
}

QWidget* Control(SettingsSheet& sheet, int tab, int id) {
    return valdex::FindControl(tab == kOptionsTab ? static_cast<QWidget*>(&sheet.optionsPage())
                                                  : static_cast<QWidget*>(&sheet.comPage()),
                               id);
}

QAbstractButton* Button(SettingsSheet& sheet, QDialogButtonBox::StandardButton which) {
    return sheet.findChild<QDialogButtonBox*>()->button(which);
}

void PressAlt(SettingsSheet& sheet, char letter) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet,
                    static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::AltModifier);
}

void ShowTab(SettingsSheet& sheet, int tab) {
    ClickTab(sheet, tab);
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
}

TEST_F(SettingsSheetTest, EveryControlTakesTheFocusByItsAltKey) {
    const struct {
        int tab;
        char letter;
        int control;
    } rows[] = {
        {kOptionsTab, 'F', kTimeFrom},
        {kOptionsTab, 'T', kTimeTo},
        {kOptionsTab, 'N', 1020},
        {kOptionsTab, 'E', 1021},
        {kOptionsTab, 'A', 1022},
        {kOptionsTab, 'D', kDebugModeCheck},
        {kOptionsTab, 'B', kBoxVersionCombo},
        {kOptionsTab, 'X', kAutoExitCheck},
        {kOptionsTab, 'I', kAutoExitMinBox},
        {kCommunicationTab, 'R', kPortList},
        {kCommunicationTab, 'B', kBaudRateList},
        {kCommunicationTab, 'D', kDataBitsList},
        {kCommunicationTab, 'A', kParityList},
        {kCommunicationTab, 'S', kStopBitsList},
        {kCommunicationTab, 'H', kHandshakingList},
        {kCommunicationTab, 'T', kTimeoutBox},
    };
    start();
    runSettings([&rows](SettingsSheet& sheet) {
        for (const auto& row : rows) {
            ShowTab(sheet, row.tab);
            PressAlt(sheet, row.letter);
            EXPECT_EQ(FocusedControl(sheet), Control(sheet, row.tab, row.control))
                << "Alt+" << row.letter << " on tab " << row.tab;
        }
    });
}

// A check box's Alt key ticks it too, as a click would; Qt shows the click first.
TEST_F(SettingsSheetTest, ACheckBoxsAltKeyTicksIt) {
    start();
    runSettings([](SettingsSheet& sheet) {
        ShowTab(sheet, kOptionsTab);
        auto* debugMode = OptionsControl<QCheckBox>(sheet, kDebugModeCheck);
        ASSERT_FALSE(debugMode->isChecked());
        PressAlt(sheet, 'D');
        EXPECT_TRUE(QTest::qWaitFor([debugMode] { return debugMode->isChecked(); }));
    });
}

TEST_F(SettingsSheetTest, TheTabsAndButtonsHaveAltKeysOnEveryPage) {
    start();
    runSettings([](SettingsSheet& sheet) {
        ShowTab(sheet, kOptionsTab);
        PressAlt(sheet, 'M');
        EXPECT_EQ(sheet.tabs()->currentIndex(), kCommunicationTab);
        PressAlt(sheet, 'P');
        EXPECT_EQ(sheet.tabs()->currentIndex(), kOptionsTab);
        PressAlt(sheet, 'C');
        EXPECT_TRUE(QTest::qWaitFor([&sheet] { return !sheet.isVisible(); }));
    });
    runSettings([](SettingsSheet& sheet) {
        ShowTab(sheet, kCommunicationTab);
        TypeInto(ComControl<QLineEdit>(sheet, kTimeoutBox), "321");
        PressAlt(sheet, 'O');
        EXPECT_TRUE(QTest::qWaitFor([&sheet] { return !sheet.isVisible(); }));
    });
    EXPECT_EQ(held().timeoutMs, 321);
}

// No focusable control is left without an Alt key: its own underlined letter, or that of the
// label in front of it. No letter stands twice where it can be pressed.
TEST_F(SettingsSheetTest, NoControlIsWithoutAnAltKeyAndNoKeyServesTwo) {
    const auto letterOf = [](const QString& text) {
        const qsizetype at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
    };
    start();
    runSettings([&letterOf](SettingsSheet& sheet) {
        std::vector<QChar> always;
        for (int tab = 0; tab < sheet.tabs()->count(); ++tab)
            always.push_back(letterOf(sheet.tabs()->tabText(tab)));
        for (QAbstractButton* button : sheet.findChild<QDialogButtonBox*>()->buttons())
            always.push_back(letterOf(button->text()));
        for (QWidget* page : {static_cast<QWidget*>(&sheet.optionsPage()),
                              static_cast<QWidget*>(&sheet.comPage())}) {
            std::vector<QChar> letters = always;
            for (QWidget* control : page->findChildren<QWidget*>()) {
                if (!control->property("controlId").isValid())
                    continue;
                QChar letter;
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    letter = letterOf(button->text());
                for (QLabel* label : page->findChildren<QLabel*>()) {
                    if (label->buddy() == control)
                        letter = letterOf(label->text());
                }
                EXPECT_FALSE(letter.isNull()) << control->objectName().toStdString();
                letters.push_back(letter);
            }
            std::sort(letters.begin(), letters.end());
            EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end())
                << page->objectName().toStdString();
        }
    });
}

// The focus Tab gives, from the tab bar on, once round: each control once, however many Tab
// presses it takes (a time picker takes one for its hours and one for its minutes).
std::vector<QWidget*> TabRound(SettingsSheet& sheet) {
    QTabBar* tabBar = sheet.tabs()->tabBar();
    tabBar->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited{tabBar};
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = FocusedControl(sheet);
        if (now == tabBar)
            break;
        if (now != visited.back())
            visited.push_back(now);
    }
    return visited;
}

TEST_F(SettingsSheetTest, TabFollowsTheLayoutThenTheButtons) {
    const struct {
        int tab;
        std::vector<int> controls;
    } rows[] = {
        {kOptionsTab,
         {kTimeFrom, kTimeTo, 1020, 1021, 1022, kDebugModeCheck, kBoxVersionCombo, kAutoExitCheck,
          kAutoExitMinBox}},
        {kCommunicationTab,
         {kPortList, kBaudRateList, kDataBitsList, kParityList, kStopBitsList, kHandshakingList,
          kTimeoutBox}},
    };
    start();
    runSettings([&rows](SettingsSheet& sheet) {
        for (const auto& row : rows) {
            ShowTab(sheet, row.tab);
            std::vector<QWidget*> expected{sheet.tabs()->tabBar()};
            for (const int id : row.controls)
                expected.push_back(Control(sheet, row.tab, id));
            // The buttons in the order they stand, which the platform's style decides.
            std::vector<QAbstractButton*> buttons{Button(sheet, QDialogButtonBox::Ok),
                                                  Button(sheet, QDialogButtonBox::Cancel)};
            std::sort(buttons.begin(), buttons.end(),
                      [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
            expected.insert(expected.end(), buttons.begin(), buttons.end());
            EXPECT_EQ(TabRound(sheet), expected) << "tab " << row.tab;
        }
    });
}

} // namespace
