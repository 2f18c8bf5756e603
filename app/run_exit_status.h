#pragma once

#include "collector/run_outcome.h"

namespace valdex {

// The exit status of a collection that ran its exit steps.
int RunExitStatus(RunOutcome outcome);

} // namespace valdex
