// Looking at another program's window on an X server, as a user would see it (kept apart
// from the tests: Xlib's macros clash with GoogleTest's names).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/gradd.h"

struct _XDisplay;  // Xlib's Display

namespace kv::test {

class X11Probe {
 public:
  // Null when the display cannot be opened.
  static std::unique_ptr<X11Probe> Open(const std::string &display);
  // A probe on the viewable top-level window of this name, once it shows; null when it
  // does not show within the usual wait.
  static std::unique_ptr<X11Probe> WaitFor(const std::string &display, const std::string &name);
  ~X11Probe();

  // Finds the viewable top-level window with this name; false when there is none (yet).
  bool FindWindow(const std::string &name);
  // The found window's pixel as 0xRRGGBB.
  ULONG Pixel(POINTL at);
  // The found window's whole content, row by row, each pixel as 0xRRGGBB; empty when it
  // cannot be read.
  std::vector<ULONG> Picture();
  // XClearArea(..., True) over the whole window: its owner is asked to redraw it.
  void Invalidate();
  // Asks the window's owner to close it, as a window manager does (WM_DELETE_WINDOW).
  void Close();
  // Keys typed into the window as a person would, through xdotool: the pointer moved over
  // it, then the keys (xdotool's names, e.g. "Return"). The environment is xdotool's.
  void Type(const std::string &keys, const std::vector<std::string> &env) const;
  // The found window's id, for other X tools.
  unsigned long window() const { return window_; }
  // Whether the owner asked for a size that cannot change (equal minimum and maximum).
  bool FixedSize();

 private:
  X11Probe() = default;
  _XDisplay *display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace kv::test
