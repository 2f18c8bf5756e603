/*
 * Looks at the machine afresh on each call and caches nothing, so a list can be out of date as
 * soon as a device is plugged in or pulled out.
 */
#include "serial_devices.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace valdex {
namespace {

constexpr const char* kByIdFolder = "/dev/serial/by-id";

} // namespace

std::vector<std::string> SerialDevicesPresent() {
    std::vector<std::string> paths;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        paths.push_back(port.systemLocation().toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The by-id names are links; resolving them tells which device each one names.
std::vector<ByIdLink> ByIdLinksPresent() {
    std::vector<ByIdLink> links;
    std::error_code error;
    // With the error_code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(kByIdFolder, error)) {
        // canonical() fails on a dangling link, which is then left out; the next success clears
        // the error.
        const std::filesystem::path target = std::filesystem::canonical(entry.path(), error);
        if (!error)
            links.push_back({entry.path().string(), target.string()});
    }
    std::sort(links.begin(), links.end(),
              [](const ByIdLink& a, const ByIdLink& b) { return a.link < b.link; });
    return links;
}

bool DeviceExists(const std::string& path) {
    std::error_code error;
    // Follows links, so a dangling link counts as absent, as does a path that cannot be checked.
    return std::filesystem::exists(path, error);
}

} // namespace valdex
