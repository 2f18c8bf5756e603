#include "first_start_box.h"

#include "dialog_frame.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace valdex {
namespace {

// A paragraph of its own, so that the command stands on one line.
constexpr const char* kOtherFolder =
    "\n\nTo work in another folder, start valdex4 --folder FOLDER.";
// The box is this many average characters wide, so that a folder's path and the example's fit
// on a line or two.
constexpr int kWidthInCharacters = 80;

// QMessageBox sizes itself to its text; a spacer across its grid makes it wider.
void Widen(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const int width = box.fontMetrics().averageCharWidth() * kWidthInCharacters;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QString WayOn(const FirstStartFacts& facts) {
    const QString example = QString::fromStdString(facts.examplePath);
    if (!facts.configMissing)
        return QStringLiteral("Make valdex4.ini readable for this user, or remove it to start "
                              "afresh.") +
               QLatin1String(kOtherFolder);
    if (!facts.exampleFound)
        return QStringLiteral("Valdex has no example to make valdex4.ini from: %1 is not there, "
                              "as it is in an installed Valdex. Put a valdex4.ini into this "
                              "folder.")
                   .arg(example) +
               QLatin1String(kOtherFolder);
    return QStringLiteral("Valdex can create valdex4.ini in this folder from its example, %1, "
                          "and then open the settings, where you choose the serial port.")
               .arg(example) +
           QLatin1String(kOtherFolder);
}

} // namespace

bool AskToCreateFromExample(const FirstStartFacts& facts) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Error Reading valdex4.ini"));
    box.setInformativeText(QStringLiteral("Folder: %1\nReason: %2\n\n%3")
                               .arg(QString::fromStdString(facts.folder),
                                    QString::fromStdString(facts.reason), WayOn(facts)));
    OfferOnlyClosing(box);
    Widen(box);
    QPushButton* create = nullptr;
    if (facts.configMissing && facts.exampleFound) {
        create = box.addButton(QStringLiteral("&Create valdex4.ini"), QMessageBox::AcceptRole);
        box.setDefaultButton(create);
    }
    QPushButton* quit = box.addButton(QStringLiteral("&Quit"), QMessageBox::RejectRole);
    box.setEscapeButton(quit);
    box.exec();
    return create != nullptr && box.clickedButton() == create;
}

} // namespace valdex
