#include "desktop/desktop_repaint.h"

#include <X11/Xlib.h>

#include <memory>

#include "desktop/x11_connection.h"

namespace kv::desktop {

// Errors of our own requests are expected (a window that vanished after it was listed,
// an input-only subwindow): each call traps them. A server that goes away fails the
// remaining calls.
struct DesktopConnection::Impl {
  X11Connection connection{nullptr, X11Connection::WhenLost::kFailCalls};
  Display *display = connection.display();
};

DesktopConnection::DesktopConnection() {
  // 1. Session: the connection to the display server.
  auto impl = std::make_unique<Impl>();
  if (impl->display == nullptr) return;
  impl_ = std::move(impl);
  // 2. Message queue: the server answers on this connection.
  XSync(impl_->display, False);
  if (impl_->connection.lost()) {
    state_ = State::kNoMessageQueue;
    lastError_ = static_cast<std::uint32_t>(impl_->connection.lostErrno());
    return;
  }
  state_ = State::kConnected;
}

DesktopConnection::~DesktopConnection() = default;

WindowId DesktopConnection::DesktopWindow() const {
  return state_ == State::kConnected ? DefaultRootWindow(impl_->display) : 0;
}

std::vector<WindowId> DesktopConnection::VisibleTopLevelWindows() {
  std::vector<WindowId> visible;
  if (state_ != State::kConnected) return visible;
  Display *display = impl_->display;
  X11ErrorTrap trap(impl_->connection);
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
  X11ErrorTrap trap(impl_->connection);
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
  X11ErrorTrap trap(impl_->connection);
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
  return !trap.Failed(serial) && !impl_->connection.lost();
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

}  // namespace kv::desktop
