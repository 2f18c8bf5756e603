/*
 * Maps the outcome of a collection to the exit status that the program ends with.
 */
#include "run_exit_status.h"

#include "app/start_steps.h"

namespace valdex {

int RunExitStatus(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Collected:
        return kEndedNormally;
    case RunOutcome::UnitNotCollected:
        return kUnitNotCollected;
    case RunOutcome::PortFailed:
        return kPortFailed;
    }
    // A value without a case above counts as a failure, never as a normal end.
    return kPortFailed;
}

} // namespace valdex
