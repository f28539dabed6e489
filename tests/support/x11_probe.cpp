/*
 * Watches and drives another program's windows over an X connection of its own. FindWindow and
 * FindDockedIcon choose the current window, window_, and the methods for pixels, geometry, input
 * and stacking act on it, so one of the two must succeed first. Window state is read with direct
 * Xlib requests, while keys and clicks go through xdotool in a child process. A window that
 * vanishes midway makes a request fail without ending the test.
 */
#include "tests/support/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"

namespace kv::test {
namespace {

// A pixel of an image in the server's format as 0xRRGGBB, each channel widened to 8 bits.
ULONG Rgb(XImage *image, int x, int y) {
  // A mask's lowest set bit gives the shift and its bit count the width, which must be 1 to 8. In
  // a 16-bit format with red mask 0xF800, full red is 31 and becomes 31 << 3 = 248, not 255;
  // channels of 8 bits come out unchanged.
  const unsigned long pixel = XGetPixel(image, x, y);
  const auto channel = [&](unsigned long mask) {
    return static_cast<ULONG>((pixel & mask) >> std::countr_zero(mask))
           << (8 - std::popcount(mask));
  };
  return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
         channel(image->blue_mask);
}

// Windows come and go while the probe looks at them (a dialog closes between the query of
// the tree and the fetch of a name): the request fails and the call reports it, where
// Xlib's default handler would end the whole test process.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

bool OfInstance(Display *display, Window window, const std::string &instance) {
  XClassHint hint{};
  // On success Xlib allocates both strings, so both are freed below even though only the instance
  // name is compared.
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool match = hint.res_name != nullptr && instance == hint.res_name;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return match;
}

bool HasXEmbedInfo(Display *display, Window window) {
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  XGetWindowProperty(display, window, info, 0, 2, False, info, &type, &format, &count, &after,
                     &data);
  if (data != nullptr) XFree(data);
  // The property holds two 32-bit values and has its own atom as its type. If it is missing or the
  // window has gone, type stays None and count 0, so the answer is false.
  return type == info && count == 2;
}

bool Viewable(Display *display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Depth first below `window`: the first docked icon of the program.
Window FindDocked(Display *display, Window window, const std::string &instance) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    // A direct child of the root never counts, as a docked icon sits inside a window of the tray.
    // Children that do not match are searched in turn.
    if (window != root && OfInstance(display, children[i], instance) &&
        HasXEmbedInfo(display, children[i]) && Viewable(display, children[i]))
      found = children[i];
    else
      found = FindDocked(display, children[i], instance);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::unique_ptr<X11Probe> X11Probe::Open(const std::string &display) {
  Display *opened = XOpenDisplay(display.c_str());
  if (opened == nullptr) return nullptr;
  // The handler applies to the whole process, so it also covers other X connections the test
  // opens.
  XSetErrorHandler(IgnoreError);
  std::unique_ptr<X11Probe> probe(new X11Probe());
  probe->display_ = opened;
  return probe;
}

std::unique_ptr<X11Probe> X11Probe::WaitFor(const std::string &display, const std::string &name) {
  auto probe = Open(display);
  if (!probe || !Eventually([&] { return probe->FindWindow(name); })) return nullptr;
  return probe;
}

X11Probe::~X11Probe() { XCloseDisplay(display_); }

bool X11Probe::FindWindow(const std::string &name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // Cleared first, so a failed search does not leave an earlier window selected. Only direct
  // children of the root are looked at; a window that a window manager has put inside a frame is
  // not among them.
  window_ = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
    return false;
  for (unsigned i = 0; i < count && window_ == 0; ++i) {
    char *title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display_, children[i], &title) == 0 || title == nullptr) continue;
    if (name == title && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      window_ = children[i];
    XFree(title);
  }
  if (children != nullptr) XFree(children);
  return window_ != 0;
}

ULONG X11Probe::Pixel(POINTL at) {
  XImage *image = XGetImage(display_, window_, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  // Cannot be mistaken for a colour, since Rgb leaves the top byte zero. XGetImage also fails when
  // the point lies outside the window.
  if (image == nullptr) return 0xFFFFFFFF;
  const ULONG rgb = Rgb(image, 0, 0);
  XDestroyImage(image);
  return rgb;
}

std::vector<ULONG> X11Probe::Picture() {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) return {};
  XImage *image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<ULONG> picture;
  picture.reserve(static_cast<std::size_t>(attributes.width) *
                  static_cast<std::size_t>(attributes.height));
  // Row by row from the top, so pixel (x, y) is at index y * width + x.
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x) picture.push_back(Rgb(image, x, y));
  XDestroyImage(image);
  return picture;
}

void X11Probe::Invalidate() {
  // A width and height of 0 reach to the window's edges, and True asks for Expose events, which
  // make the program paint again.
  XClearArea(display_, window_, 0, 0, 0, 0, True);
  XFlush(display_);
}

void X11Probe::Close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. It is a
  // request to close, which the program may answer with a dialog or ignore.
  XSendEvent(display_, window_, False, NoEventMask, &event);
  XFlush(display_);
}

void X11Probe::Type(const std::string &keys, const std::vector<std::string> &env) const {
  // The pointer is moved into the window first because, under X's PointerRoot focus, keys go to
  // the window below the pointer.
  RunProgram({"/usr/bin/env", "xdotool", "mousemove", "--window", std::to_string(window_), "5", "5",
              "key", keys},
             env);
}

bool X11Probe::FixedSize() {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, window_, &hints, &supplied) == 0) return false;
  // The sizes mean something only when their flags are set, so a window without both hints counts
  // as resizable.
  return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
         hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

X11Probe::Place X11Probe::Geometry() {
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  // The x and y in the attributes are relative to the parent, so the window's origin is translated
  // to root coordinates.
  if (XGetWindowAttributes(display_, window_, &attributes) == 0 ||
      XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child) ==
          0)
    return {};
  return {x, y, attributes.width, attributes.height};
}

void X11Probe::Click(int button, const std::vector<std::string> &env) const {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  // Clicks the middle: in a 300 by 200 window that is (150, 100).
  RunProgram({"/usr/bin/env", "xdotool", "mousemove", "--window", std::to_string(window_),
              std::to_string(attributes.width / 2), std::to_string(attributes.height / 2), "click",
              std::to_string(button)},
             env);
}

void X11Probe::Lower() {
  XLowerWindow(display_, window_);
  // Waits until the server has handled the request, so a following OnTop sees the new order.
  XSync(display_, False);
}

bool X11Probe::OnTop() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
    return false;
  Window top = 0;
  // XQueryTree lists children from bottom to top, so the walk starts at the end: a count of 3
  // visits 2, 1, 0, and the first viewable window is the top one.
  for (unsigned i = count; i-- > 0 && top == 0;) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      top = children[i];
  }
  if (children != nullptr) XFree(children);
  return top != 0 && top == window_;
}

bool X11Probe::TrayOwned() {
  // A tray announces itself by owning this selection, numbered by screen: _NET_SYSTEM_TRAY_S0 for
  // screen 0.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
  return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
}

bool X11Probe::FindDockedIcon(const std::string &instance) {
  window_ = FindDocked(display_, DefaultRootWindow(display_), instance);
  return window_ != 0;
}

bool X11Probe::PopupShows(const std::string &instance) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
    return false;
  bool shows = false;
  for (unsigned i = 0; i < count && !shows; ++i) {
    XWindowAttributes attributes{};
    // Menus and similar popups set override_redirect to bypass the window manager, which tells
    // them from the program's ordinary windows.
    shows = XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.override_redirect &&
            OfInstance(display_, children[i], instance);
  }
  if (children != nullptr) XFree(children);
  return shows;
}

bool X11Probe::KeyboardGrabbed() {
  const int status = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  // Trying to take the grab is the test itself, so a grab that succeeds is given back at once; the
  // sync makes sure the server has released it before the caller goes on.
  if (status == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  return status == AlreadyGrabbed;
}

}  // namespace kv::test
