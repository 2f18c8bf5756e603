#pragma once

#include "central/central_config.h"

namespace valdex {

// `valdex-central user add|passwd|remove|list ...` against the database of --database, else that
// of the settings. add and passwd read the password from standard input first. 0 when done; 1
// with the reason on standard error.
int RunUserCommand(const CentralCommand& command, const CentralSettings& settings);

} // namespace valdex
