/*
 * Drives the main window's manual commands through its buttons, the command box and the tree's
 * context menu, and checks what they write to the in-memory serial line and which poll state they
 * leave. The shared fixture has already finished the first poll run and emptied the record of
 * written text, so whatever a test finds there came from its own action. The menu is checked from
 * two sides: a table of cases calls the builder directly, and simulated right clicks go through
 * the window's own event handling. The menu pops up while the click is still being handled, so its
 * contents are gathered by a timer set beforehand.
 */
#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"
#include "ui/unit_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <vector>

namespace {

using valdex::BuildUnitMenu;
using valdex::PollState;

constexpr int kCommandBox = 1002;
constexpr int kLoopbackButton = 32771;

// What the tree's context menu offered when it popped up.
struct MenuSeen {
    // Stays false when no pop-up was active as the timer fired, so tests assert it before trusting
    // the other fields.
    bool shown = false;
    QStringList texts;
    // Indexed like the menu's actions: 0 is the loopback test, 1 Select Unit, 2 Show Counts.
    std::vector<bool> enabled;
};

class ManualCommandsTest : public valdex::test::MainDlgFixture {
  protected:
    // The root can be read only after start(), which creates the dialog and runs the collection
    // that fills the tree. The window is shown because item positions and mouse events need a
    // laid-out view.
    void SetUp() override {
        start();
        dialog->show();
        root = dialog->tree()->topLevelItem(0);
    }

    QLineEdit* commandBox() const {
        return static_cast<QLineEdit*>(valdex::FindControl(dialog.get(), kCommandBox));
    }

    QAbstractButton* button(int controlId) const {
        return static_cast<QAbstractButton*>(valdex::FindControl(dialog.get(), controlId));
    }

    // The collection reports a unit; its item is the root's newest child.
    QTreeWidgetItem* addUnit(char letter) {
        dialog->unitFound(letter);
        // Taking the last child relies on a new unit being appended below the others. The tree
        // owns the item.
        return root->child(root->childCount() - 1);
    }

    // The result is in viewport coordinates, which is what rightClick() expects. An item that
    // isn't visible, such as one under a collapsed parent, has no valid rectangle to click.
    QPoint positionOf(QTreeWidgetItem* item) const {
        return dialog->tree()->visualItemRect(item).center();
    }

    // Right-clicks the tree as the window system does, notes what the menu offers, then picks
    // the entry `choose` (or none) and lets the menu close.
    MenuSeen rightClick(const QPoint& position, int choose = -1) {
        MenuSeen seen;
        // The timer must be set before the event is sent: the menu holds up sendEvent() in an
        // event loop of its own, and the zero timer fires inside that loop, while `seen` still
        // exists.
        QTimer::singleShot(0, [&seen, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            seen.shown = true;
            for (QAction* action : menu->actions()) {
                seen.texts << action->text();
                seen.enabled.push_back(action->isEnabled());
            }
            if (choose >= 0)
                menu->actions().at(choose)->trigger();
            // Triggering an action from code doesn't close the pop-up, so it is closed here in
            // either case; otherwise the wait in sendEvent() would go on.
            menu->close();
        });
        QWidget* viewport = dialog->tree()->viewport();
        // The event goes to the viewport, with the position in its coordinates and again in screen
        // coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                viewport->mapToGlobal(position));
        QApplication::sendEvent(viewport, &event);
        return seen;
    }

    QTreeWidgetItem* root = nullptr;
};

TEST_F(ManualCommandsTest, EnterInTheCommandBoxSendsItsText) {
    QTest::keyClicks(commandBox(), "T");
    QTest::keyClick(commandBox(), Qt::Key_Return);

    EXPECT_EQ(serial->written, "T");
    EXPECT_TRUE(commandBox()->text().isEmpty());
}

TEST_F(ManualCommandsTest, EmptyCommandBoxSendsNothing) {
    QTest::mouseClick(button(1008), Qt::LeftButton);
    EXPECT_EQ(serial->written, "");
}

TEST_F(ManualCommandsTest, LetterButtonsSendOnlyTheirLetter) {
    const struct {
        int controlId;
        const char* sent;
    } rows[] = {{1010, "A"}, {1012, "C"}, {1013, "D"}, {1014, "H"}, {1015, "T"}};
    for (const auto& row : rows) {
        serial->written.clear();
        // The leftover text shows that a button sends its own letter and not the box's content,
        // and that the box is emptied all the same.
        commandBox()->setText("other text");
        QTest::mouseClick(button(row.controlId), Qt::LeftButton);
        EXPECT_EQ(serial->written, row.sent) << "button " << row.controlId;
        EXPECT_TRUE(commandBox()->text().isEmpty());
    }
}

TEST_F(ManualCommandsTest, SelectUnitCallsTheSelectedUnitOnly) {
    addUnit('a');
    QTreeWidgetItem* unitC = addUnit('c');
    dialog->tree()->setCurrentItem(unitC);
    dialog->OnSelectUnit();
    EXPECT_EQ(serial->written, "c");
    // Calling a unit by hand starts no poll run.
    EXPECT_EQ(pollState(), PollState::Idle);

    // The root, a message under a unit and no selection call nobody.
    dialog->unitMessage('c', "Time Synchronized(error=0 min)", valdex::Severity::Information,
                        false);
    serial->written.clear();
    for (QTreeWidgetItem* item : {root, unitC->child(0)}) {
        dialog->tree()->setCurrentItem(item);
        dialog->OnSelectUnit();
    }
    // This empties the selection but leaves the message as the current item.
    dialog->tree()->clearSelection();
    dialog->OnSelectUnit();
    EXPECT_EQ(serial->written, "");
}

TEST_F(ManualCommandsTest, SetToCurrentTimeAsksTheUnitForItsTime) {
    QTest::mouseClick(button(1011), Qt::LeftButton);

    EXPECT_EQ(serial->written, "T");
    // The letter button for T writes the same text, so the state is what shows that a clock
    // reading has begun.
    EXPECT_EQ(pollState(), PollState::ClockRead);
}

TEST_F(ManualCommandsTest, LoopbackTestCallsLetterA) {
    QTest::mouseClick(button(kLoopbackButton), Qt::LeftButton);

    EXPECT_EQ(serial->written, "a");
    EXPECT_EQ(dialog->collector().pollRun().unit(), 'a');
    EXPECT_EQ(pollState(), PollState::Loopback);
}

struct MenuCase {
    // Becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* item;
    // The image index of the clicked item, which stands for its kind; -1 means no item.
    int image;
    PollState state;
    bool portOpen;
    bool loopbackTest;
    bool selectUnit;
    bool showCounts;
};

class UnitMenuTest : public ManualCommandsTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(UnitMenuTest, EntriesFollowTheItemAndTheState) {
    const MenuCase& row = GetParam();
    const std::unique_ptr<QMenu> menu = BuildUnitMenu(*dialog, row.image, row.state, row.portOpen);

    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), "Loopback &Test");
    EXPECT_EQ(menu->actions().at(1)->text(), "&Select Unit");
    EXPECT_EQ(menu->actions().at(2)->text(), QString::fromUtf8("Show &Counts\u2026"));
    EXPECT_EQ(menu->actions().at(0)->isEnabled(), row.loopbackTest);
    EXPECT_EQ(menu->actions().at(1)->isEnabled(), row.selectUnit);
    EXPECT_EQ(menu->actions().at(2)->isEnabled(), row.showCounts);
}

// The rows follow three rules: the loopback test needs image 0, an idle run and an open port;
// Select Unit needs the same with image 1; Show Counts needs image 1 alone.
INSTANTIATE_TEST_SUITE_P(
    Items, UnitMenuTest,
    ::testing::Values(MenuCase{"root", 0, PollState::Idle, true, true, false, false},
                      MenuCase{"unit", 1, PollState::Idle, true, false, true, true},
                      MenuCase{"information", 3, PollState::Idle, true, false, false, false},
                      MenuCase{"warning", 4, PollState::Idle, true, false, false, false},
                      MenuCase{"error", 5, PollState::Idle, true, false, false, false},
                      MenuCase{"none", -1, PollState::Idle, true, false, false, false},
                      MenuCase{"rootDuringScan", 0, PollState::Scan, true, false, false, false},
                      // Reading the archive leaves the line alone, so it is offered mid-dump.
                      MenuCase{"unitDuringDump", 1, PollState::Dump, true, false, false, true},
                      MenuCase{"rootInLoopback", 0, PollState::Loopback, true, false, false, false},
                      // Without an open port nothing can be sent; the archive can still be read.
                      MenuCase{"rootPortClosed", 0, PollState::Idle, false, false, false, false},
                      MenuCase{"unitPortClosed", 1, PollState::Idle, false, false, false, true}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.item; });

TEST_F(ManualCommandsTest, RightClickSelectsTheItemEvenWhenTheMenuIsDismissed) {
    QTreeWidgetItem* unitB = addUnit('b');
    const MenuSeen seen = rightClick(positionOf(unitB));

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(dialog->tree()->selectedItems(), QList<QTreeWidgetItem*>{unitB});
    EXPECT_EQ(serial->written, "");
}

TEST_F(ManualCommandsTest, SelectUnitFromTheMenuCallsTheClickedUnit) {
    addUnit('a');
    // The second unit is clicked, so a menu that always acted on the first would be caught.
    QTreeWidgetItem* unitC = addUnit('c');
    const MenuSeen seen = rightClick(positionOf(unitC), 1);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(serial->written, "c");
}

TEST_F(ManualCommandsTest, ShowCountsFromTheMenuOpensTheReportsOnTheClickedUnit) {
    addUnit('a');
    QTreeWidgetItem* unitC = addUnit('c');
    const MenuSeen seen = rightClick(positionOf(unitC), 2);

    ASSERT_TRUE(seen.shown);
    const QWidget* reports = nullptr;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("reportWindow") && widget->isVisible())
            reports = widget;
    }
    ASSERT_NE(reports, nullptr);
    const auto* unit = reports->findChild<QComboBox*>(QStringLiteral("dayUnit"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentData().toInt(), int{'c'});
    EXPECT_EQ(serial->written, "");
}

TEST_F(ManualCommandsTest, LoopbackTestFromTheMenuOnTheRootItem) {
    const MenuSeen seen = rightClick(positionOf(root), 0);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.enabled, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(serial->written, "a");
    EXPECT_EQ(pollState(), PollState::Loopback);
}

TEST_F(ManualCommandsTest, RightClickBesideTheItemsClearsTheSelectionAndGreysBoth) {
    // Selecting a unit first gives the click a selection to clear.
    dialog->tree()->setCurrentItem(addUnit('a'));
    // Room below the items, whose last is the run's summary: the tree takes most of the height.
    auto* splitter = dialog->findChild<QSplitter*>();
    splitter->setSizes({splitter->height() - 40, 40});
    QTreeWidget* tree = dialog->tree();
    const QRect last = tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1));
    // One row height below the last item: with a row from 20 to 39, height 20, the click lands at
    // 59. The check that follows makes sure this is still inside the viewport.
    const QPoint beside(tree->viewport()->width() / 2, last.bottom() + last.height());
    ASSERT_TRUE(tree->viewport()->rect().contains(beside));
    const MenuSeen seen = rightClick(beside);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(dialog->tree()->selectedItems().isEmpty());
}

TEST_F(ManualCommandsTest, AfterAManualClockSettingTheMenuGreysBothButTheButtonStillWorks) {
    // This leaves the run waiting for a clock answer instead of idle, which greys the root's
    // loopback entry. The button isn't held back by that state, and its click replaces the clock
    // reading with a loopback test.
    dialog->OnSetCurrentTime();
    const MenuSeen seen = rightClick(positionOf(root));
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, false, false}));

    serial->written.clear();
    QTest::mouseClick(button(kLoopbackButton), Qt::LeftButton);
    EXPECT_EQ(serial->written, "a");
    EXPECT_EQ(pollState(), PollState::Loopback);
}

} // namespace
