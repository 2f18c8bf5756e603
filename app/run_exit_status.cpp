#include "run_exit_status.h"

#include "app/start_steps.h"

namespace valdex {

int RunExitStatus(const Collector& collector) {
    if (collector.portFailed())
        return kPortFailed;
    if (collector.unitsNotCollected())
        return kUnitNotCollected;
    return kEndedNormally;
}

} // namespace valdex
