#include "desktop/window_front.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string_view>

#include "desktop/x11_connection.h"

namespace kv::desktop {
namespace {

struct Atoms {
  explicit Atoms(Display *display)
      : netWmName(XInternAtom(display, "_NET_WM_NAME", False)),
        utf8String(XInternAtom(display, "UTF8_STRING", False)),
        wmState(XInternAtom(display, "WM_STATE", False)),
        netActiveWindow(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)) {}
  Atom netWmName, utf8String, wmState, netActiveWindow;
};

// The first `length` bytes or longs of a property of this type; empty when it is missing,
// of another type or the window is gone.
template <typename Value>
std::basic_string_view<Value> Property(Display *display, Window window, Atom name, Atom type,
                                       long length, unsigned char *&data) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, length, False, type, &actualType, &format,
                         &count, &after, &data) != Success ||
      data == nullptr || actualType != type || format != (sizeof(Value) == 1 ? 8 : 32))
    return {};
  return {reinterpret_cast<const Value *>(data), count};
}

bool HasTitle(Display *display, Window window, std::string_view title, const Atoms &atoms) {
  char *name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return true;
  }
  unsigned char *data = nullptr;
  const std::string_view netName =
      Property<char>(display, window, atoms.netWmName, atoms.utf8String, 256, data);
  const bool match = netName == title;
  if (data != nullptr) XFree(data);
  return match;
}

// Shown, or iconified by a window manager (WM_STATE says so; the window is unmapped then).
bool ShownOrIconic(Display *display, Window window, const Atoms &atoms) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  if (attributes.map_state == IsViewable) return true;
  unsigned char *data = nullptr;
  const std::basic_string_view<long> state =
      Property<long>(display, window, atoms.wmState, atoms.wmState, 1, data);
  const bool iconic = !state.empty() && state[0] == IconicState;
  if (data != nullptr) XFree(data);
  return iconic;
}

// Top to bottom below `parent`: the children of the root are the top-level windows, or a
// window manager's frames with the program's window inside.
Window FindTitled(Display *display, Window parent, int levels, std::string_view title,
                  const Atoms &atoms) {
  Window root = 0, parentOfParent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && found == 0;) {
    if (HasTitle(display, children[i], title, atoms) && ShownOrIconic(display, children[i], atoms))
      found = children[i];
    else if (levels > 1)
      found = FindTitled(display, children[i], levels - 1, title, atoms);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool BringWindowToFront(const char *title) {
  // Windows come and go while they are looked at: their errors are trapped.
  const X11Connection connection(nullptr, X11Connection::WhenLost::kFailCalls);
  Display *display = connection.display();
  if (display == nullptr) return false;
  X11ErrorTrap trap(connection);
  const Atoms atoms(display);
  const Window root = DefaultRootWindow(display);
  const Window window = FindTitled(display, root, 2, title, atoms);
  if (window == 0 || connection.lost()) return false;
  // As a pager asks (source 2), so that a window manager does not take it for a program
  // stealing the focus.
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = window;
  activate.xclient.message_type = atoms.netActiveWindow;
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 2;
  activate.xclient.data.l[1] = CurrentTime;
  const unsigned long serial = NextRequest(display);
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
  XMapRaised(display, window);
  return !trap.Failed(serial) && !connection.lost();
}

}  // namespace kv::desktop
