#pragma once

#include <QIcon>

namespace valdex {

// The program's icon for its windows: the 16 and 32 pixel images of the main window's icon,
// and the drawn sizes around and above them, so a taskbar, a window switcher or a scaled
// screen gets a picture of its own size rather than a stretched one.
QIcon ProgramIcon();

} // namespace valdex
