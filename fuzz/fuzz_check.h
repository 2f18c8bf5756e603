#pragma once

namespace valdex::fuzz {

// A rule that must hold for any input: a broken one stops the fuzzer as a crash would, and it
// keeps the input.
inline void Check(bool holds) {
    if (!holds)
        __builtin_trap();
}

} // namespace valdex::fuzz
