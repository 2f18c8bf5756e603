#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace valdex {

// What /proc shows of a process of this user. A process that has ended, or that is not ours to
// inspect, shows nothing: an empty or missing answer.

// Its command line, the program's name first.
std::vector<std::string> ProcessArguments(int pid);

// When it started, in clock ticks since the machine started. Together with the process id it
// names one process for good: an id given anew goes to a process with a later start.
std::optional<unsigned long long> ProcessStartTime(int pid);

// The character devices it holds open (a serial port, its terminal, /dev/null), each once.
std::vector<dev_t> HeldCharacterDevices(int pid);

// The text of the regular file called name in its working folder, up to its first NUL byte, or
// nothing when there is no such file, it cannot be read or it is larger than maxBytes.
std::optional<std::string> ReadFileInWorkingFolder(int pid, const std::string& name,
                                                   std::size_t maxBytes);

} // namespace valdex
