// Checks on the runtime directory and the files in it, which hold one user's shared
// data and so must be reachable by that user alone (private to the shared areas).
#pragma once

#include <sys/stat.h>

#include <string>

namespace kv::platform::detail {

// Why a directory or file with this status may not hold this user's data ("is owned by
// another user", "is open to other users (mode 0755)"), or "" when it may.
std::string OwnerOnlyProblem(const struct stat &status);

// Creates the directory (the last component, 0700) when missing. Returns "" when it is
// a directory of this user closed to others, else why it is refused.
std::string PrepareRuntimeDirectory(const std::string &path);

}  // namespace kv::platform::detail
