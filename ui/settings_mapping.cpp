/*
 * Translates between settings and what the lists and boxes of the settings pages hold: positions,
 * port names, typed numbers and times of day. The functions keep no state and touch no widget;
 * whether a device exists is asked through the caller's callback. Line settings are looked up in
 * the header's entry arrays, so a list has to show its entries in that same order. A lookup
 * without a match answers -1, and the way back accepts such a position without reading outside the
 * list.
 */
#include "settings_mapping.h"

#include "platform/local_time.h"
#include "platform/serial_port.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace valdex {
namespace {

// Far above int's range, yet small enough that ten times it plus a digit still fits a long long.
constexpr long long kSaturated = 1'000'000'000'000LL;

// The device a port name stands for, as far as the name tells: COM1 to COM4 their ttyS device,
// a by-id link its target, any other path itself.
std::string DeviceNamed(const std::string& port, const std::vector<ByIdLink>& byIdLinks) {
    const auto link = std::find_if(byIdLinks.begin(), byIdLinks.end(),
                                   [&](const ByIdLink& known) { return known.link == port; });
    return link == byIdLinks.end() ? SerialDevicePath(port) : link->target;
}

std::string StableName(const std::string& devicePath, const std::vector<ByIdLink>& byIdLinks) {
    const auto found = std::find_if(byIdLinks.begin(), byIdLinks.end(), [&](const ByIdLink& link) {
        return link.target == devicePath;
    });
    return found == byIdLinks.end() ? devicePath : found->link;
}

void AddOnce(std::vector<std::string>& choices, const std::string& name) {
    if (PortIndex(choices, name) < 0)
        choices.push_back(name);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr int kNoSelection = -1;

template <typename Entry>
int ListIndexOf(std::span<const Entry> entries, Entry entry) {
    const auto found = std::find(entries.begin(), entries.end(), entry);
    return found == entries.end() ? kNoSelection : static_cast<int>(found - entries.begin());
}

// What a list without a selection stands for: -1, for a number as for a line setting.
template <typename Entry>
Entry NothingSelected() {
    // Decided at compile time, so the plain number is returned only where Entry is not a line
    // setting.
    if constexpr (kIsLineSetting<Entry>)
        return LineSettingFromNumber<Entry>(kNoSelection);
    else
        return kNoSelection;
}

template <typename Entry>
Entry EntryAtListIndex(std::span<const Entry> entries, int index) {
    // Tested while still signed: cast first, -1 would become a huge position.
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return NothingSelected<Entry>();
    return entries[static_cast<std::size_t>(index)];
}

} // namespace

LineListIndices ToListIndices(const LineSettings& line) {
    // The values go in by position, and all five are int, so a swapped pair would still compile.
    // The template argument is spelled out because it cannot be deduced from an array passed as a
    // span.
    return {ListIndexOf<int>(kBaudRates, line.baud), ListIndexOf<int>(kDataBits, line.dataBits),
            ListIndexOf<Parity>(kParityEntries, line.parity),
            ListIndexOf<StopBits>(kStopBitsEntries, line.stopBits),
            ListIndexOf<Handshaking>(kHandshakingEntries, line.handshaking)};
}

LineSettings FromListIndices(const LineListIndices& indices) {
    return {EntryAtListIndex<int>(kBaudRates, indices.baudRate),
            EntryAtListIndex<int>(kDataBits, indices.dataBits),
            EntryAtListIndex<Parity>(kParityEntries, indices.parity),
            EntryAtListIndex<StopBits>(kStopBitsEntries, indices.stopBits),
            EntryAtListIndex<Handshaking>(kHandshakingEntries, indices.handshaking)};
}

std::vector<std::string> PortChoices(const std::vector<std::string>& devicePaths,
                                     const std::vector<ByIdLink>& byIdLinks,
                                     const std::string& configuredPort) {
    // With /dev/ttyS0 and /dev/ttyUSB0 present and COM1 configured, this is /dev/ttyS0: the loop
    // lists that device as COM1 and the other under its by-id link, if it has one. A configured
    // port whose device is absent matches no path and is added last.
    const std::string configuredDevice = DeviceNamed(configuredPort, byIdLinks);
    std::vector<std::string> choices;
    for (const std::string& path : devicePaths)
        AddOnce(choices, path == configuredDevice ? configuredPort : StableName(path, byIdLinks));
    if (!configuredPort.empty())
        AddOnce(choices, configuredPort);
    return choices;
}

int PortIndex(const std::vector<std::string>& choices, const std::string& name) {
    const auto found = std::find(choices.begin(), choices.end(), name);
    return found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
}

std::string PortNameAt(const std::vector<std::string>& choices, int index) {
    if (index >= 0 && index < static_cast<int>(choices.size()))
        return choices[static_cast<std::size_t>(index)];
    return {};
}

bool IsDevicePath(std::string_view name) {
    return !name.empty() && name.front() == '/';
}

std::string TypedPortName(const std::string& typed,
                          const std::function<bool(const std::string& path)>& deviceExists) {
    // An empty result from SerialDevicePath marks a name that stands for no device by itself, such
    // as ttyUSB0; only such a name is tried under /dev.
    if (typed.empty() || !SerialDevicePath(typed).empty())
        return typed;
    const std::string underDev = "/dev/" + typed;
    return deviceExists(underDev) ? underDev : typed;
}

int FirstEntryWithPrefix(const std::vector<std::string>& entries, std::string_view text) {
    const auto sameLetter = [](char a, char b) {
        // tolower is defined for unsigned char values and EOF only, and a Latin-1 letter above 127
        // can be negative as a plain char.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::string& entry = entries[index];
        // The length test must come first, since std::equal would otherwise read past the end of a
        // shorter entry.
        if (entry.size() >= text.size() &&
            std::equal(text.begin(), text.end(), entry.begin(), sameLetter))
            return static_cast<int>(index);
    }
    return -1;
}

// value is written only on success. A sign alone is refused, and so is "- 5", because blanks are
// trimmed only outside the sign.
bool ParseWholeNumber(std::string_view text, long long& value) {
    text = Trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Capped at each digit, so no length of input can overflow, while the loop still reads on
        // and refuses a stray character after many digits.
        magnitude = std::min(magnitude * 10 + (c - '0'), kSaturated);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool TimeOnDateOf(CalTime day, int hour, int minute, int second, CalTime& time) {
    // Only the date is taken from day: 18:00 on the 2nd with 23:30 picked gives 23:30 on the 2nd.
    const LocalFields date = ToLocalFields(day);
    return MakeLocalTime(date.year, date.month, date.day, hour, minute, second, time);
}

} // namespace valdex
