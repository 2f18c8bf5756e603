/*
 * Builds a unit's file name and the framed text for display; neither function opens a file.
 */
#include "unit_file.h"

namespace valdex {

std::string UnitFileName(char letter) {
    return std::string(1, letter) + ".txt";
}

std::string AfterCorrectionBlock(const std::string& text) {
    return "\r\n--- DATA AFTER CORRECTION ---\r\n" + text + "--- End Of Data ---\r\n";
}

} // namespace valdex
