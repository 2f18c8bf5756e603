#pragma once

#include "dump_entry.h"

#include <array>

namespace valdex {

// The entries of one dump, corrected in place. Positions start to end - 1 are written out;
// positions below start may hold left-over copies and are never written.
struct EntryList {
    // 256 dumped entries plus a gap of at most 255 filled hours.
    static constexpr int kCapacity = 512;
    static constexpr int kMaxDumped = 256;

    std::array<DumpEntry, kCapacity> at{};
    int dumped = 0; // E: entries read from the dump
    int start = 0;  // s
    int end = 0;    // n
};

} // namespace valdex
