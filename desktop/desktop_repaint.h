// Making the desktop redraw: a connection to the window system (X11 here), the desktop
// window and the visible top-level windows, and invalidating a window with all its
// subwindows so that their owners draw them again.
//
// The steps of the original platform map onto X11 as follows:
//   starting the window system session -> connecting to the display named by DISPLAY
//   creating the message queue         -> the first round trip to the server on that
//                                         connection; its error is the system's errno
//   the desktop window                 -> the root window of the default screen
//   visible top-level windows          -> viewable InputOutput children of the root
//   invalidating, including children   -> XClearArea(..., True) on the window and on
//                                         every subwindow below it
// A server that goes away once the connection is made fails the remaining calls instead
// of ending the program (while the connection is being made, Xlib still ends it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::desktop {

using WindowId = unsigned long;  // the window system's id of a window

class DesktopConnection {
 public:
  enum class State { kConnected, kNoDisplay, kNoMessageQueue };

  // Connects to the display named by DISPLAY.
  DesktopConnection();
  ~DesktopConnection();
  DesktopConnection(const DesktopConnection &) = delete;
  DesktopConnection &operator=(const DesktopConnection &) = delete;

  State state() const { return state_; }
  // The system's error code of the failed first round trip (kNoMessageQueue), else 0.
  std::uint32_t lastError() const { return lastError_; }

  WindowId DesktopWindow() const;
  // Bottom to top, as the window system stacks them; empty without a connection.
  std::vector<WindowId> VisibleTopLevelWindows();
  // The top-level window that holds the window: itself, or the frame a window manager
  // put around it. 0 when it is not on this display or cannot be asked for.
  WindowId TopLevelWindowOf(WindowId window);
  // Marks the window and all its subwindows for redrawing and waits until the server has
  // taken the requests. False when the window itself could not be invalidated (gone,
  // input-only, or the connection lost); subwindows that fail are skipped silently.
  bool InvalidateWindow(WindowId window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::kNoDisplay;
  std::uint32_t lastError_ = 0;
};

enum class RepaintMode {
  kFull,    // the desktop and every visible top-level window
  kOthers,  // every visible top-level window but the caller's own; not the desktop
};

struct RepaintResult {
  bool desktopInvalidated = false;  // always false in kOthers mode
  // Visible top-level windows handed to InvalidateWindow, whatever it answered.
  std::uint32_t windowsInvalidated = 0;
};

// One repaint pass over the desktop. In kOthers mode the top-level window that holds
// ownWindow (0: none) is skipped, also when a window manager has framed it.
RepaintResult RepaintDesktop(DesktopConnection &desktop, RepaintMode mode, WindowId ownWindow = 0);

}  // namespace kv::desktop
