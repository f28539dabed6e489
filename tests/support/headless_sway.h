// Debian's sway on its headless backend, as a real wlroots-based compositor for a test:
// one output without gamma, in a runtime directory of its own, and on request an XWayland
// server for X programs. sway refuses to run as root, so under root it runs as the user
// nobody (through setpriv).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kv::test {

class HeadlessSway {
 public:
  enum class X { kNone, kXwayland };

  // Why it cannot run here (with XWayland when asked), or "" when it can.
  static std::string Unavailable(X x = X::kNone);

  // Starts it and waits until it has read its configuration; throws when it does not
  // come up within 20 seconds.
  explicit HeadlessSway(X x = X::kNone);
  ~HeadlessSway();  // kills it and removes its directory
  HeadlessSway(const HeadlessSway &) = delete;
  HeadlessSway &operator=(const HeadlessSway &) = delete;

  // For XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
  const std::string &runtimeDir() const { return runtimeDir_; }
  const std::string &display() const { return display_; }
  // XWayland's X display (":1"); empty without one.
  const std::string &xDisplay() const { return xDisplay_; }

  // A program run as sway's own user, as the session's programs are (XWayland lets no
  // other user connect): under root through setpriv, else as it is.
  std::vector<std::string> AsItsUser(std::vector<std::string> argv) const;
  // Hands a directory of the test's to sway's user.
  void GiveToItsUser(const std::string &path) const;

 private:
  std::string runtimeDir_;
  std::string display_;
  std::string xDisplay_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace kv::test
