#include "start_steps.h"

#include "app/CProcessCloser.h"
#include "platform/leftover_temporaries.h"
#include "platform/processes.h"

#include <cstdio>
#include <unistd.h>

namespace valdex {

void CloseOlderCopies() {
    CProcessCloser closer(DescribeThisCopy());
    while (closer.CloseProcess(OwnImageName())) {
    }
}

void RemoveLeftoversOfKilledRewrites() {
    int removed = 0;
    const FileResult result = RemoveLeftoverTemporaries(".", removed);
    if (!result.ok)
        std::fprintf(stderr, "valdex4: %s\n", result.reason.c_str());
}

void EndWithoutExitSteps() {
    std::fflush(nullptr);
    ::_exit(kConfigurationUnreadable);
}

} // namespace valdex
