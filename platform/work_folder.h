#pragma once

#include "platform/file_result.h"

#include <string>
#include <vector>

namespace valdex {

// Makes folder the process's working folder. Fails with the folder and the system's reason when
// it does not exist, is no folder or may not be entered. When the folder lets its group in, the
// reason names that group, since adding a user to it is what lets the user in.
FileResult EnterFolder(const std::string& folder);

// A working folder whose set-group-ID bit is set is shared through its group: the nightly
// service and the operators in that group write the same files there. Each of the named files
// in it that this user owns is given, for the group, the read and write access its owner has, so
// that the others may rewrite it. Nothing changes in any other folder. A symbolic link is never
// followed. Fails with the reason of the first file whose access could not be changed; the
// others are still shared.
FileResult ShareWithFolderGroup(const std::vector<std::string>& names);

} // namespace valdex
