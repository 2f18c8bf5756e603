#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

namespace {

// The main window worked by keyboard alone, once its first poll run is over.
class KeyboardTest : public valdex::test::MainDlgFixture {
  protected:
    void SetUp() override {
        start();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        QApplication::processEvents();
    }

    QWidget* named(const char* name) const {
        return dialog->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // The entries of the pop-up menu that `open` brings up, closed again unchosen.
    QStringList menuOpenedBy(const std::function<void()>& open) const {
        QStringList entries;
        QTimer::singleShot(0, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    entries << action->text() + (action->isEnabled() ? "" : " (greyed)");
            }
            menu->close();
        });
        open();
        return entries;
    }
};

// The Alt key a text gives its control: the letter after a single '&'.
QString Mnemonic(const QString& text) {
    return QKeySequence::mnemonic(text).toString();
}

// Every control the Tab key reaches has an Alt key, its own or its label's, and no two share
// one: a shared key would only move between them instead of pressing.
TEST_F(KeyboardTest, EveryControlHasAnAltKeyOfItsOwn) {
    std::map<const QWidget*, QString> keys;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->buddy())
            keys[label->buddy()] = Mnemonic(label->text());
    }
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        keys[button] = Mnemonic(button->text());

    std::map<QString, std::string> owners;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(dialog.get()))
            continue;
        const auto key = keys.find(widget);
        ASSERT_TRUE(key != keys.end() && !key->second.isEmpty())
            << widget->objectName().toStdString() << " has no Alt key";
        const auto [owner, added] = owners.emplace(key->second, widget->objectName().toStdString());
        EXPECT_TRUE(added) << key->second.toStdString() << " is both " << owner->second << " and "
                           << widget->objectName().toStdString();
    }
}

// A label's Alt key puts the focus in its control; the buttons' keys press them.
TEST_F(KeyboardTest, TheLabelsAltKeysReachTheirControls) {
    const struct {
        Qt::Key key;
        const char* control;
    } rows[] = {{Qt::Key_U, "unitTree"}, {Qt::Key_R, "traceEdit"}, {Qt::Key_M, "commandEdit"}};
    for (const auto& row : rows) {
        QTest::keyClick(dialog.get(), row.key, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), row.control);
    }

    dialog->traceAppended("x\r\n");
    QTest::keyClick(dialog.get(), Qt::Key_E, Qt::AltModifier);
    QTest::qWait(300); // a button's Alt key presses it as a click does, with its animation
    EXPECT_EQ(dialog->traceText(), "");
}

// Tab goes down the left-hand column, then down the right-hand one, and round again.
TEST_F(KeyboardTest, TabFollowsTheLayout) {
    const std::vector<std::string> order = {"unitTree",       "clearTraceButton",  "traceEdit",
                                            "settingsButton", "collectNowButton",  "loopbackButton",
                                            "setTimeButton",  "aCommandButton",    "dCommandButton",
                                            "cCommandButton", "hCommandButton",    "tCommandButton",
                                            "commandEdit",    "sendCommandButton", "unitTree"};
    named("unitTree")->setFocus();
    std::vector<std::string> reached = {QApplication::focusWidget()->objectName().toStdString()};
    for (std::size_t step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(reached, order);
}

// Shift+F10 opens the menu a right click would: the tree's on its current item, the trace
// pane's with Clear, and on any other control the window's.
TEST_F(KeyboardTest, ShiftF10OpensTheFocusedControlsMenu) {
    const struct {
        const char* control;
        QStringList entries;
    } rows[] = {
        {"sendCommandButton",
         {QStringLiteral("Collect &Now"), QStringLiteral("&Reports…"),
          QStringLiteral("&About Valdex…")}},
        {"unitTree",
         {QStringLiteral("Loopback &Test"), QStringLiteral("&Select Unit (greyed)"),
          QStringLiteral("Show &Counts… (greyed)")}},
    };
    for (const auto& row : rows) {
        QWidget* control = named(row.control);
        control->setFocus();
        const QStringList entries =
            menuOpenedBy([control] { QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier); });
        EXPECT_EQ(entries, row.entries) << row.control;
    }

    QWidget* trace = named("traceEdit");
    trace->setFocus();
    const QStringList entries =
        menuOpenedBy([trace] { QTest::keyClick(trace, Qt::Key_F10, Qt::ShiftModifier); });
    EXPECT_TRUE(entries.contains(QStringLiteral("Cl&ear"))) << entries.join(", ").toStdString();
}

// On the tree the menu opens on the current item, which it selects, as a right click does.
TEST_F(KeyboardTest, ShiftF10OnTheTreeOpensTheMenuOfTheCurrentItem) {
    dialog->unitFound('c');
    QTreeWidget* tree = dialog->tree();
    QTreeWidgetItem* unit = tree->topLevelItem(0)->child(0);
    tree->setFocus();
    tree->setCurrentItem(unit);

    const QStringList entries =
        menuOpenedBy([tree] { QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier); });

    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Loopback &Test (greyed)"),
                           QStringLiteral("&Select Unit"), QStringLiteral("Show &Counts…")}));
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{unit});
}

} // namespace
