#include "file_reasons.h"

#include <system_error>

namespace valdex {

std::string SystemReason(int error) {
    // Unlike strerror, the category's message is safe to call from any thread.
    return std::generic_category().message(error);
}

FileResult FileFailure(const std::string& path, const std::string& why) {
    return {false, path + ": " + why};
}

FileResult SystemFailure(const std::string& path, int error) {
    return FileFailure(path, SystemReason(error));
}

} // namespace valdex
