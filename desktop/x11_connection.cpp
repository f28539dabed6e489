#include "desktop/x11_connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>

namespace kv::desktop {

// Installed while a connection or a trap needs it, with what was there before kept to hand
// everything else on to and to put back after the last.
struct X11Handlers {
  static inline std::vector<X11Connection *> failingCalls;  // kFailCalls connections
  static inline std::vector<X11ErrorTrap *> traps;          // newest last
  static inline XIOErrorHandler previousLossHandler = nullptr;
  static inline XErrorHandler previousErrorHandler = nullptr;

  // Returning lets Xlib go on to the connection's exit handler (MarkLost) where its own
  // handler would end the program; the loss of any other connection is left to the rule
  // it had.
  static int OnLoss(Display *display) {
    for (const X11Connection *connection : failingCalls)
      if (connection->display_ == display) return 0;
    return previousLossHandler != nullptr ? previousLossHandler(display) : 0;
  }

  static void MarkLost(Display *, void *self) {
    auto *connection = static_cast<X11Connection *>(self);
    if (!connection->lost_) connection->lostErrno_ = errno;
    connection->lost_ = true;
  }

  // The newest trap on the error's connection takes it.
  static int OnError(Display *display, XErrorEvent *error) {
    for (auto trap = traps.rbegin(); trap != traps.rend(); ++trap)
      if ((*trap)->display_ == display) {
        if (++(*trap)->errors_ <= X11ErrorTrap::kKeptSerials)
          (*trap)->failed_.push_back(error->serial);
        return 0;
      }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
  }

  template <typename T>
  static bool Remove(std::vector<T *> &list, T *item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    return list.empty();
  }
};

X11Connection::X11Connection(const char *name, WhenLost whenLost)
    : display_(XOpenDisplay(name)), whenLost_(whenLost) {
  // While the connection is being made, a lost server still ends the program.
  if (display_ == nullptr || whenLost_ != WhenLost::kFailCalls) return;
  X11Handlers::failingCalls.push_back(this);
  if (X11Handlers::failingCalls.size() == 1)
    X11Handlers::previousLossHandler = XSetIOErrorHandler(&X11Handlers::OnLoss);
  XSetIOErrorExitHandler(display_, &X11Handlers::MarkLost, this);
}

X11Connection::~X11Connection() {
  if (display_ == nullptr) return;
  XCloseDisplay(display_);  // may still find the server gone: the handlers stay till then
  if (whenLost_ == WhenLost::kFailCalls && X11Handlers::Remove(X11Handlers::failingCalls, this))
    XSetIOErrorHandler(X11Handlers::previousLossHandler);
}

X11ErrorTrap::X11ErrorTrap(const X11Connection &connection) : display_(connection.display()) {
  if (display_ == nullptr) return;
  X11Handlers::traps.push_back(this);
  if (X11Handlers::traps.size() == 1)
    X11Handlers::previousErrorHandler = XSetErrorHandler(&X11Handlers::OnError);
}

X11ErrorTrap::~X11ErrorTrap() {
  if (display_ == nullptr) return;
  if (LastKnownRequestProcessed(display_) != NextRequest(display_) - 1) XSync(display_, False);
  if (X11Handlers::Remove(X11Handlers::traps, this))
    XSetErrorHandler(X11Handlers::previousErrorHandler);
}

bool X11ErrorTrap::Failed(unsigned long serial) {
  if (display_ == nullptr) return true;
  XSync(display_, False);
  return std::find(failed_.begin(), failed_.end(), serial) != failed_.end();
}

}  // namespace kv::desktop
