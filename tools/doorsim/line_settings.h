#pragma once

#include <cstdint>
#include <string>

namespace doorsim {

// How the units' answers reach the collector: each as it falls due (plain), or the way a real
// line, a USB serial adapter or a line picking up noise delivers them.
enum class LineMode { Plain, Real, Usb, Babble };

struct LineSettings {
    LineMode mode = LineMode::Plain;
    int baud = 9600;        // bits a second, ten to a character (real, usb)
    int chunkMax = 8;       // the longest chunk a real line writes
    std::uint64_t seed = 1; // for the chunk sizes and the noise, so runs repeat
    int latencyMs = 16;     // the interval between a USB adapter's bursts
    int babbleRate = 200;   // noise bytes a second
};

// Whether name is a line setting: "line", "baud", "chunk-max", "seed", "latency" or
// "babble-rate".
bool IsLineSetting(const std::string& name);

bool ApplyLineSetting(const std::string& name, const std::string& value, LineSettings& line,
                      std::string& error);

} // namespace doorsim
