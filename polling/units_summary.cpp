/*
 * Compares the letters found with those known from the previous run, chooses one message for the
 * whole run and lists the differences both ways.
 */
#include "units_summary.h"

#include "config/unit_letters.h"

namespace valdex {
namespace {

// The letters a to p that `from` holds and `other` does not.
std::string LettersOnlyIn(const std::string& from, const std::string& other) {
    std::string letters;
    // Walking the alphabet gives letter order without duplicates, whatever order the strings have.
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        if (from.find(letter) != std::string::npos && other.find(letter) == std::string::npos)
            letters += letter;
    }
    return letters;
}

UnitsSummary Summary(const char* message, Severity severity, const std::string& found,
                     const std::string& known) {
    return {true, message, severity, LettersOnlyIn(known, found), LettersOnlyIn(found, known)};
}

} // namespace

UnitsSummary SummariseUnits(const std::string& found, const std::string& known, int unitCount) {
    // Must come first: with no units known either, the two equal empty strings would end at the
    // next test without a message.
    if (unitCount == 0)
        return Summary("No Units Found\r\n", Severity::Error, found, known);
    if (found == known)
        return {};
    // Only the lengths choose the message: known "abc" and found "ad" gives this one, yet d is
    // still listed as new.
    if (found.size() < known.size())
        return Summary("Some Units Couldn't Be Found\r\n", Severity::Error, found, known);
    if (found.size() > known.size())
        return Summary("New Units Found\r\n", Severity::Warning, found, known);
    return Summary("Units ID Changed\r\n", Severity::Warning, found, known);
}

} // namespace valdex
