// Manager selections of an X display, as compositing and window managers take theirs: one
// owner per selection by the server's own rule, whatever the display's spelling, the
// client's runtime directory or its user. Held while the connection lives.
#pragma once

#include <string>

#include "desktop/x11_connection.h"

namespace kv::desktop {

enum class SelectionOwnership { kOwned, kOwnedByAnother, kFailed };

// Takes `<name>_S<screen>` of every screen at once or none (the server grabbed meanwhile);
// X errors go to `trap`.
SelectionOwnership TakeManagerSelections(const X11Connection &connection, const X11ErrorTrap &trap,
                                         const std::string &name);

}  // namespace kv::desktop
