#pragma once

namespace valdex {

// How serious a message about the run or a unit is. The window shows each kind with its own
// image; the files carry the message texts alone.
enum class Severity { Information, Warning, Error };

} // namespace valdex
