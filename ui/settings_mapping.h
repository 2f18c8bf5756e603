#pragma once

#include "platform/clock.h"
#include "platform/serial_devices.h"
#include "platform/serial_line_settings.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdex {

// Entries of the settings lists, in the order the lists show them. Handshaking is the one list
// whose order differs from the numbers in valdex4.ini: OFF, SOFTWARE, HARDWARE. The lists offer
// only what Linux can set on a serial line: one and a half stop bits it cannot, so the stop-bits
// list holds one and two. Mark and space parity it sets (CMSPAR), and any speed.
inline constexpr int kBaudRates[] = {1200, 2400, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
inline constexpr int kDataBits[] = {5, 6, 7, 8};
inline constexpr Parity kParityEntries[] = {Parity::None, Parity::Odd, Parity::Even, Parity::Mark,
                                            Parity::Space};
inline constexpr StopBits kStopBitsEntries[] = {StopBits::One, StopBits::Two};
inline constexpr Handshaking kHandshakingEntries[] = {Handshaking::None, Handshaking::Software,
                                                      Handshaking::Hardware};

// The serial line as the main window holds it.
struct LineSettings {
    int baud = 0;
    int dataBits = 0;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    Handshaking handshaking = Handshaking::None;
};

// The same line as positions in the lists; -1 is no selection.
struct LineListIndices {
    int baudRate = -1;
    int dataBits = -1;
    int parity = -1;
    int stopBits = -1;
    int handshaking = -1;
};

// Each setting's position in its list, or -1 when the list does not offer it.
LineListIndices ToListIndices(const LineSettings& line);
// The setting at each list position; a position outside the list (no selection) gives the
// number -1, which names no setting.
LineSettings FromListIndices(const LineListIndices& indices);

// The port list: each serial device present, under its first by-id name (or its own path when it
// has none), then the configured port when it is not yet listed, so that the list shows whatever
// name valdex4.ini holds (an empty one aside). A device present that the configured port names
// ("COM1" for /dev/ttyS0, or another by-id link to it) is listed under that name, so that no
// device stands twice. "COM1" to "COM4" are listed only so.
std::vector<std::string> PortChoices(const std::vector<std::string>& devicePaths,
                                     const std::vector<ByIdLink>& byIdLinks,
                                     const std::string& configuredPort);

// Exact, case-sensitive position of a port name in the list, or -1.
int PortIndex(const std::vector<std::string>& choices, const std::string& name);
// The name at a list position; outside the list (no selection) an empty name, which names no
// port, so the port in use stays.
std::string PortNameAt(const std::vector<std::string>& choices, int index);

bool IsDevicePath(std::string_view name);

// The port that a name typed into the port list stands for. A device path, "COM1" to "COM4" and
// an empty name stand as typed. Any other name (ttyUSB0) is the device of that name under /dev
// when deviceExists says there is one, and otherwise stays as typed (COM5), so that opening it
// fails under its own name rather than another port being opened.
std::string TypedPortName(const std::string& typed,
                          const std::function<bool(const std::string& path)>& deviceExists);

// First entry that begins with text, letter case ignored, or -1.
int FirstEntryWithPrefix(const std::vector<std::string>& entries, std::string_view text);

// Blanks around an optional sign and decimal digits. Numbers too large for the result are
// saturated, so they fail any range check rather than wrap into one.
bool ParseWholeNumber(std::string_view text, long long& value);

// The local time at hour:minute:second on the date of `day`. A time picker shows only the time
// of day and keeps the date it was given: a store hour that rolled over into the next day (24:00
// in the file) still ends after one that did not.
bool TimeOnDateOf(CalTime day, int hour, int minute, int second, CalTime& time);

} // namespace valdex
