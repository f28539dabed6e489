// Checks on the runtime directory and the files in it, which hold one user's shared
// data and so must be reachable by that user alone (private to the shared areas).
#pragma once

#include <sys/stat.h>

#include <string>

namespace kv::platform::detail {

// Why a directory or file with this status may not hold this user's data ("is owned by
// another user", "is open to other users (mode 0755)"), or "" when it may.
std::string OwnerOnlyProblem(const struct stat &status);

// Creates the directory (the last component, 0700) when missing and opens it. Returns its
// descriptor when it is a directory of this user closed to others, else -1 with why it is
// refused in `problem`. Its files are then reached through the descriptor, so a directory
// put in its place after the checks is never used.
int OpenRuntimeDirectory(const std::string &path, std::string &problem);

}  // namespace kv::platform::detail
