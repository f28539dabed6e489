// Debian's sway on its headless backend, as a real wlroots-based compositor for a test:
// one output without gamma, in a runtime directory of its own. sway refuses to run as
// root, so under root it runs as the user nobody (through setpriv).
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace kv::test {

class HeadlessSway {
 public:
  // Why it cannot run here, or "" when it can.
  static std::string Unavailable();

  // Starts it and waits until it has read its configuration; throws when it does not
  // come up within 20 seconds.
  HeadlessSway();
  ~HeadlessSway();  // kills it and removes its directory
  HeadlessSway(const HeadlessSway &) = delete;
  HeadlessSway &operator=(const HeadlessSway &) = delete;

  // For XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
  const std::string &runtimeDir() const { return runtimeDir_; }
  const std::string &display() const { return display_; }

 private:
  std::string runtimeDir_;
  std::string display_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace kv::test
