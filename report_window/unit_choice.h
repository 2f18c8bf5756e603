#pragma once

#include <QComboBox>
#include <QDate>
#include <string>

namespace valdex {

// A unit chooser: "All doors" summed, then the units a to p.
void FillUnitChoices(QComboBox& box);
char ChosenUnit(const QComboBox& box); // 0 for all doors
void ChooseUnit(QComboBox& box, char unit);
// "all" or the letter, for file names.
QString UnitStem(char unit);

QDate DateOf(const std::string& isoDate); // invalid for a bad date
std::string IsoDate(const QDate& date);

} // namespace valdex
