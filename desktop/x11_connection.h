// A connection to an X display that owns Xlib's Display, with the one rule for the two
// things Xlib ends a program for by default:
//  - an X error of a request: while an X11ErrorTrap is set on the connection, the error is
//    recorded and the call that made the request can tell; without a trap it goes to the
//    handler there before (Xlib's own prints it and ends the program);
//  - the server going away: chosen when connecting, Xlib's own rule (a message on stderr,
//    the program ends) or a connection marked lost on which Xlib fails every later call.
// Xlib's handlers are the whole process's: connections and traps may live side by side and
// end in any order; the handlers from before the first are put back after the last.
// Not thread-safe, like the handlers themselves.
#pragma once

#include <cstddef>
#include <vector>

struct _XDisplay;  // Xlib's Display; its header's macros stay out of the includers

namespace kv::desktop {

struct X11Handlers;  // the process's handlers, which dispatch to connections and traps

class X11Connection {
 public:
  enum class WhenLost {
    kEndProgram,  // Xlib's own rule: it says so on stderr and ends the program
    kFailCalls,   // marked lost; every later call on the connection fails
  };

  // Connects to the display of this name; nullptr: the one named by DISPLAY.
  X11Connection(const char *name, WhenLost whenLost);
  ~X11Connection();
  // Xlib keeps a pointer to it for the lost connection's rule: it never moves.
  X11Connection(const X11Connection &) = delete;
  X11Connection &operator=(const X11Connection &) = delete;

  // Null when the display could not be opened.
  _XDisplay *display() const { return display_; }
  // True once the server has gone away (kFailCalls only).
  bool lost() const { return lost_; }
  // errno when the loss was noticed; 0 while not lost.
  int lostErrno() const { return lostErrno_; }

 private:
  friend X11Handlers;
  _XDisplay *display_ = nullptr;
  WhenLost whenLost_;
  bool lost_ = false;
  int lostErrno_ = 0;
};

// While one lives, X errors of the connection's requests are recorded here (in the newest
// trap of that connection), not handed to the handler that ends the program. Errors of
// other connections go where they went.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(const X11Connection &connection);
  // Waits for the server's answers to the requests made meanwhile, unless it has answered
  // them all already, so that their errors are caught too.
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap &) = delete;
  X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

  // The errors recorded so far, without waiting for the server.
  unsigned long errors() const { return errors_; }
  // Waits until the server has answered every request so far; then tells whether the
  // request with this serial (NextRequest() before it was made) failed. True without a
  // connection: nothing reached a server.
  bool Failed(unsigned long serial);

 private:
  friend X11Handlers;
  // Errors come in the order of their requests, and the request asked about is made early
  // under a short trap; one that lives long (RandrGamma's) only counts the rest.
  static constexpr std::size_t kKeptSerials = 1024;

  _XDisplay *display_;
  unsigned long errors_ = 0;
  std::vector<unsigned long> failed_;  // serials of the first kKeptSerials failures
};

}  // namespace kv::desktop
