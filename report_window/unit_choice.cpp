/*
 * Fills and reads a combo box whose items carry the unit's letter code as their data, and converts
 * dates between ISO text and QDate.
 */
#include "unit_choice.h"

#include "config/unit_letters.h"

namespace valdex {

void FillUnitChoices(QComboBox& box) {
    box.addItem(QStringLiteral("All doors"), 0);
    for (char unit = kFirstUnit; unit <= kLastUnit; ++unit)
        box.addItem(QStringLiteral("Door unit %1").arg(QChar::fromLatin1(unit)), int{unit});
}

char ChosenUnit(const QComboBox& box) {
    // With nothing selected, the invalid variant converts to 0, all doors.
    return static_cast<char>(box.currentData().toInt());
}

void ChooseUnit(QComboBox& box, char unit) {
    // A unit the box does not list keeps the selection as it was.
    const int index = box.findData(int{unit});
    if (index >= 0)
        box.setCurrentIndex(index);
}

QString UnitStem(char unit) {
    return unit == 0 ? QStringLiteral("all") : QString(QChar::fromLatin1(unit));
}

QDate DateOf(const std::string& isoDate) {
    return QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
}

std::string IsoDate(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

} // namespace valdex
