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
  // The found window's place on the root and its size.
  struct Place {
    int x, y, width, height;
    bool operator==(const Place &) const = default;
  };
  Place Geometry();
  // Clicks the middle of the found window with this mouse button (1 left, 3 right), as a
  // person would, through xdotool.
  void Click(int button, const std::vector<std::string> &env) const;
  // Puts the found window below every other; whether it is the topmost viewable one.
  void Lower();
  bool OnTop();

  // System trays (XEmbed): whether one owns the default screen's _NET_SYSTEM_TRAY_S<n>.
  bool TrayOwned();
  // Finds a viewable icon that a tray took in: a window with _XEMBED_INFO of the program
  // whose WM_CLASS instance is `instance`, not a child of the root; false when there is
  // none (yet).
  bool FindDockedIcon(const std::string &instance);
  // Whether a popup of that program shows (a viewable override-redirect top-level window,
  // as a menu is).
  bool PopupShows(const std::string &instance);
  // Whether a client holds the keyboard grabbed, as an open menu does: keys typed then go
  // to it.
  bool KeyboardGrabbed();
  // Whether the owner asked for a size that cannot change (equal minimum and maximum).
  bool FixedSize();

 private:
  X11Probe() = default;
  _XDisplay *display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace kv::test
