#pragma once

namespace valdex {

// Ends the program's event loop once the event being handled now is done, so the caller
// finishes its step first; from inside a message box it also closes the box.
void QuitEventLoopSoon();

} // namespace valdex
