#pragma once

#include "platform/message_boxes.h"

#include <string>

namespace valdex {

// The installation's example valdex4.ini: share/doc/valdex/examples beside the bin folder of the
// running program, where the package puts it (/usr/share/doc/valdex/examples/valdex4.ini).
std::string InstalledExamplePath();

// Before the window's first poll run. A window started without words (manualMode) on a display
// goes through RunFirstStart with the installation's example. Any other start goes on as before:
// automatic mode, and a window drawn offscreen that nobody can answer, keep "Error Reading
// valdex4.ini" and its exit. False when the operator chose to quit, or valdex4.ini could not be
// created; the caller then ends as it does when valdex4.ini cannot be read.
bool OfferFirstStart(bool manualMode, MessageBoxes& messages);

// A working folder without a readable valdex4.ini gets the first-start box (first_start_box.h).
// When the operator chooses it, valdex4.ini is created from the example and the settings sheet
// opens on it; what the sheet accepts is written into the new file, and a cancelled sheet keeps
// the example's settings. True when valdex4.ini could be read or has been created.
bool RunFirstStart(const std::string& examplePath, MessageBoxes& messages);

} // namespace valdex
