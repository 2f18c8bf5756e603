#include "leftover_temporaries.h"

#include "platform/file_reasons.h"
#include "platform/temporary_file.h"

#include <filesystem>

namespace valdex {
namespace {

// The files the program replaces through temporaries; log.all is only ever appended to.
bool IsRewrittenFile(std::string_view name) {
    if (name == "valdex4.ini" || name == "error.txt")
        return true;
    return name.size() == 5 && name[0] >= 'a' && name[0] <= 'p' && name.substr(1) == ".txt";
}

} // namespace

FileResult RemoveLeftoverTemporaries(const std::string& folder, int& removed) {
    namespace fs = std::filesystem;
    removed = 0;
    FileResult result;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!IsRewrittenFile(TargetOfTemporary(entry->path().filename().native())))
            continue;
        // symlink_status: a link with such a name is not ours, and neither is what it points to.
        std::error_code entryError;
        if (!fs::is_regular_file(entry->symlink_status(entryError)))
            continue;
        if (fs::remove(entry->path(), entryError))
            ++removed;
        else if (entryError && result.ok)
            result = FileFailure(entry->path().string(), entryError.message());
    }
    if (error)
        return FileFailure(folder, error.message());
    return result;
}

} // namespace valdex
