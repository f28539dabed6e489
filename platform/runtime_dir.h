// Where one user's shared state lives, and the checks on that directory and the files in
// it, which must be reachable by that user alone.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kv::platform {

// The runtime directory, the first of:
//  1. KELVO_RUNTIME_DIR;
//  2. $XDG_RUNTIME_DIR/kelvo, when XDG_RUNTIME_DIR is a directory of the effective user;
//  3. /run/user/<euid>/kelvo, when that is a directory of the effective user;
//  4. <home of the effective user>/.cache/kelvo-runtime (.cache is created 0700 when
//     missing): a place in the user's own folder, which no other user can take first.
// A relative KELVO_RUNTIME_DIR or XDG_RUNTIME_DIR is ignored with a one-line note on
// stderr, as is an XDG_RUNTIME_DIR of another user (what `sudo -E` passes on to root).
// Not created, not checked; empty when the user has no home folder either.
std::string RuntimeDirectoryPath();

namespace detail {

// Why a directory or file with this status may not hold this user's data ("is owned by
// another user", "is open to other users (mode 0755)"), or "" when it may.
std::string OwnerOnlyProblem(const struct stat &status);

// Creates the directory (the last component, 0700) when missing and opens it. Returns its
// descriptor when it is a directory of this user closed to others, else -1 with why it is
// refused in `problem`. Its files are then reached through the descriptor, so a directory
// put in its place after the checks is never used.
int OpenRuntimeDirectory(const std::string &path, std::string &problem);

}  // namespace detail
}  // namespace kv::platform
