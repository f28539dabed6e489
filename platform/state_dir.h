// Where one user's lasting state lives: what must outlive a reboot, unlike the runtime
// directory, but is no setting of theirs (XDG's state home).
#pragma once

#include <string>

namespace kv::platform {

// $XDG_STATE_HOME/kelvo when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/kelvo; empty when neither gives an absolute path.
std::string StateDirectoryPath();

// Creates the state directory when missing (its missing parents 0700, as XDG has them)
// and checks it as the runtime directory is checked: a directory of this user, closed to
// others, not a symbolic link. Its path, or empty with why not in `problem`.
std::string CheckedStateDirectory(std::string &problem);

}  // namespace kv::platform
