/*
 * Asks the central database whether a store has a row, and turns a missing one into a refusal with
 * a reason.
 */
#include "known_store.h"

namespace valdex {
namespace {

constexpr const char* kStoreExists = "SELECT EXISTS(SELECT 1 FROM valdex_stores WHERE store = $1)";

} // namespace

ArchiveResult ReadStoreKnown(CentralSession& session, const std::string& store, bool& known) {
    std::vector<SqlRow> rows;
    ArchiveResult looked = session.run(kStoreExists, {store}, &rows);
    if (!looked.ok)
        return looked;
    // EXISTS gives one row of one column, "t" or "f"; any other shape counts as not known.
    known = rows.size() == 1 && rows[0].size() == 1 && rows[0][0] == "t";
    return {};
}

ArchiveResult CheckStoreKnown(CentralSession& session, const std::string& store) {
    bool known = false;
    ArchiveResult looked = ReadStoreKnown(session, store, known);
    // Here looked is either the failed query's reason or plain success.
    if (!looked.ok || known)
        return looked;
    return {false, "no store named \"" + store + "\"; stores appear once they forward"};
}

} // namespace valdex
