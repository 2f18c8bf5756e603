#pragma once

#include "central/central_config.h"

namespace valdex {

// `valdex-central calendar set|show STORE ...` against the database of --database, else that of
// the settings: the change applied whole, or the calendar printed on standard output. 0 when
// done; 1 with the reason on standard error.
int RunCalendarCommand(const CentralCommand& command, const CentralSettings& settings);

} // namespace valdex
