// Bringing another program's window to the front, as a taskbar does: found by its title
// among the top-level windows of the X display named by DISPLAY.
#pragma once

namespace kv::desktop {

// Finds a top-level window of this title (WM_NAME or _NET_WM_NAME), shown or iconified,
// also inside a window manager's frame, and brings it to the front: a _NET_ACTIVE_WINDOW
// request to the window manager, and mapped and raised for a display without one. False
// when there is none, or no display.
bool BringWindowToFront(const char *title);

}  // namespace kv::desktop
