/*
 * Resolves a port name to a path and, where possible, a device number, which takes precedence over
 * the path when two lines are compared.
 */
#include "serial_line_identity.h"

#include "platform/serial_port.h"

#include <sys/stat.h>

namespace valdex {

SerialLine IdentifySerialLine(const std::string& portName) {
    SerialLine line{SerialDevicePath(portName), std::nullopt};
    struct stat info {};
    // stat() follows links, and st_rdev is the device the node stands for, not the filesystem
    // holding it.
    if (!line.path.empty() && ::stat(line.path.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
        line.device = info.st_rdev;
    return line;
}

bool SameSerialLine(const SerialLine& left, const SerialLine& right) {
    if (left.path.empty() || right.path.empty())
        return false;
    if (left.device && right.device)
        return *left.device == *right.device;
    return left.path == right.path;
}

} // namespace valdex
