#pragma once

#include <string>
#include <vector>

namespace valdex {

// A stable name under /dev/serial/by-id and the device it resolves to.
struct ByIdLink {
    std::string link;
    std::string target;
};

// The serial devices present on the machine (never pseudo-terminals), sorted.
std::vector<std::string> SerialDevicesPresent();
// The /dev/serial/by-id links present, resolved, sorted by name.
std::vector<ByIdLink> ByIdLinksPresent();
// True when something exists at path (a device node, or a link to one).
bool DeviceExists(const std::string& path);

} // namespace valdex
