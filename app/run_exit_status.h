#pragma once

#include "collector/collector.h"

namespace valdex {

// The exit status of a collection, from its last poll run: the port's failure outranks a unit
// that was not collected, which outranks a normal end.
int RunExitStatus(const Collector& collector);

} // namespace valdex
