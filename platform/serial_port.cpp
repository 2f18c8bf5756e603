/*
 * Turns a port name into a device path, or an empty string when it fits neither form.
 */
#include "serial_port.h"

namespace valdex {

std::string SerialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
    // COM counts from 1 and ttyS from 0: '3' - 1 is '2', so COM3 gives /dev/ttyS2.
    if (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '4')
        return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
    return {};
}

} // namespace valdex
