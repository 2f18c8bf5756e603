#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace valdex {

// The serial line a configured port name leads to, so that two names of one line are known as
// one: COM1 and /dev/ttyS0, or a /dev/serial/by-id link and the ttyUSB0 it points to.
struct SerialLine {
    // The device path the name stands for (SerialDevicePath); empty when the name is no port.
    std::string path;
    // The character device found at path, when there is one.
    std::optional<dev_t> device;
};

// Where the port name of PORT= leads on this machine now.
SerialLine IdentifySerialLine(const std::string& portName);

// Two lines are one when they lead to the same device or, when a device is absent (an adapter
// pulled out, a name that leads nowhere), when their paths are the same. A name that is no port
// is no line at all, so it equals none.
bool SameSerialLine(const SerialLine& left, const SerialLine& right);

} // namespace valdex
