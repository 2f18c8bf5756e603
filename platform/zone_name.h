#pragma once

#include <string>

namespace valdex {

// The IANA name of this machine's time zone (from TZ, /etc/timezone or /etc/localtime), e.g.
// "Europe/Berlin"; "UTC" when the machine names none.
std::string LocalZoneName();

} // namespace valdex
