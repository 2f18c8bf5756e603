#pragma once

namespace valdex {

// Where the conversation on the line stands.
enum class PollState { Idle = 0, Loopback = 1, Scan = 2, ClockRead = 3, ClockSet = 4, Dump = 5 };

} // namespace valdex
