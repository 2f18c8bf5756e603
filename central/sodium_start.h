#pragma once

#include "central_config.h"

namespace valdex {

// Readies libsodium, once for the whole program; any thread may call it, any number of times.
// Its random numbers and hashes are used only after it answers ok.
CentralResult StartSodium();

} // namespace valdex
