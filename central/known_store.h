#pragma once

#include "archive/central_session.h"

#include <string>

namespace valdex {

// Whether the store has a row in valdex_stores; false only when the database could not say.
ArchiveResult ReadStoreKnown(CentralSession& session, const std::string& store, bool& known);

// Refuses a store the central database does not know, with the reason head office reads: stores
// appear once they forward.
ArchiveResult CheckStoreKnown(CentralSession& session, const std::string& store);

} // namespace valdex
