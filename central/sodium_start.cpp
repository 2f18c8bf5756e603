#include "sodium_start.h"

#include <sodium.h>

namespace valdex {

CentralResult StartSodium() {
    // 0 the first time, 1 after that; -1 only when the system gives no random numbers.
    if (sodium_init() < 0)
        return {false, "cannot start libsodium: the system gives no random numbers"};
    return {};
}

} // namespace valdex
