#include "platform/desktop_repaint.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace kv::platform {
namespace {

// Errors of our own requests are expected (a window that vanished after it was listed,
// an input-only subwindow); Xlib's default handler would end the program for them. While
// a trap is set, they are recorded by request serial instead.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display *display) : display_(display) {
    active_ = this;
    previous_ = XSetErrorHandler(&Record);
  }
  ~ErrorTrap() {
    XSync(display_, False);  // errors of this trap's requests arrive while it is set
    XSetErrorHandler(previous_);
    active_ = nullptr;
  }
  ErrorTrap(const ErrorTrap &) = delete;
  ErrorTrap &operator=(const ErrorTrap &) = delete;

  // Waits until the server has answered every request so far; then tells whether the
  // request with this serial failed.
  bool Failed(unsigned long serial) {
    XSync(display_, False);
    return std::find(failed_.begin(), failed_.end(), serial) != failed_.end();
  }

 private:
  // Errors of another connection go to whoever handled them before.
  static int Record(Display *display, XErrorEvent *error) {
    if (display != active_->display_)
      return active_->previous_ != nullptr ? active_->previous_(display, error) : 0;
    active_->failed_.push_back(error->serial);
    return 0;
  }

  static inline ErrorTrap *active_ = nullptr;
  Display *display_;
  XErrorHandler previous_ = nullptr;
  std::vector<unsigned long> failed_;
};

// Xlib's own handlers end the program when the server goes away. Here the connection is
// marked lost instead; Xlib then answers every later call on it as failed.
int IgnoreConnectionLoss(Display *) { return 0; }

}  // namespace

struct DesktopConnection::Impl {
  Display *display = nullptr;
  XIOErrorHandler previousIoHandler = nullptr;
  bool lost = false;
  int lostErrno = 0;

  static void MarkLost(Display *, void *self) {
    auto *impl = static_cast<Impl *>(self);
    if (!impl->lost) impl->lostErrno = errno;
    impl->lost = true;
  }
};

DesktopConnection::DesktopConnection() {
  // 1. Session: the connection to the display server.
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  impl_ = std::make_unique<Impl>();
  impl_->display = display;
  impl_->previousIoHandler = XSetIOErrorHandler(&IgnoreConnectionLoss);
  XSetIOErrorExitHandler(display, &Impl::MarkLost, impl_.get());
  // 2. Message queue: the server answers on this connection.
  XSync(display, False);
  if (impl_->lost) {
    state_ = State::kNoMessageQueue;
    lastError_ = static_cast<std::uint32_t>(impl_->lostErrno);
    return;
  }
  state_ = State::kConnected;
}

DesktopConnection::~DesktopConnection() {
  if (impl_ == nullptr) return;
  XCloseDisplay(impl_->display);
  XSetIOErrorHandler(impl_->previousIoHandler);
}

WindowId DesktopConnection::DesktopWindow() const {
  return state_ == State::kConnected ? DefaultRootWindow(impl_->display) : 0;
}

std::vector<WindowId> DesktopConnection::VisibleTopLevelWindows() {
  std::vector<WindowId> visible;
  if (state_ != State::kConnected) return visible;
  Display *display = impl_->display;
  ErrorTrap trap(display);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0 ||
      children == nullptr)
    return visible;
  for (unsigned int i = 0; i < count; ++i) {
    // A window that vanished since the listing fails here and is left out.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && attributes.c_class == InputOutput)
      visible.push_back(children[i]);
  }
  XFree(children);
  return visible;
}

WindowId DesktopConnection::TopLevelWindowOf(WindowId window) {
  if (state_ != State::kConnected || window == 0) return 0;
  Display *display = impl_->display;
  ErrorTrap trap(display);
  // Up the parents until the one whose parent is the root.
  for (Window current = window;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (current == root) return 0;  // the root holds no top-level window
    if (parent == root) return current;
    current = parent;
  }
}

bool DesktopConnection::InvalidateWindow(WindowId window) {
  if (state_ != State::kConnected || window == 0) return false;
  Display *display = impl_->display;
  ErrorTrap trap(display);
  const unsigned long serial = NextRequest(display);
  // The window first, then its subwindows, depth first; a stack rather than recursion,
  // as nothing bounds how deep a client nests its windows.
  std::vector<Window> pending{window};
  while (!pending.empty()) {
    const Window next = pending.back();
    pending.pop_back();
    XClearArea(display, next, 0, 0, 0, 0, True);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, next, &root, &parent, &children, &count) == 0 || children == nullptr)
      continue;
    pending.insert(pending.end(), children, children + count);
    XFree(children);
  }
  return !trap.Failed(serial) && !impl_->lost;
}

RepaintResult RepaintDesktop(DesktopConnection &desktop, RepaintMode mode, WindowId ownWindow) {
  RepaintResult result;
  // 1. The desktop window as a whole, with its children.
  if (mode == RepaintMode::kFull)
    result.desktopInvalidated = desktop.InvalidateWindow(desktop.DesktopWindow());
  // 2. Every visible top-level window, with its children.
  const WindowId skipped =
      mode == RepaintMode::kOthers && ownWindow != 0 ? desktop.TopLevelWindowOf(ownWindow) : 0;
  for (const WindowId window : desktop.VisibleTopLevelWindows()) {
    if (skipped != 0 && window == skipped) continue;
    desktop.InvalidateWindow(window);
    ++result.windowsInvalidated;
  }
  return result;
}

}  // namespace kv::platform
