// KDE Plasma's compositor for a test: `kwin_wayland --virtual` on a private session bus,
// where it serves Night Color (org.kde.kwin.ColorCorrect). The packaged binary carries a
// file capability that a container may refuse to run, so a copy of it runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/session_bus.h"

namespace kv::test {

class KwinSession {
 public:
  // Why it cannot run here, or "" when it can.
  static std::string Unavailable();

  // Starts the bus and KWin, and waits until Night Color answers; throws when it does not
  // within 30 seconds.
  KwinSession();
  ~KwinSession();  // stops KWin, then the bus

  KwinSession(const KwinSession &) = delete;
  KwinSession &operator=(const KwinSession &) = delete;

  const SessionBus &bus() const { return bus_; }
  // The environment of a program in this session: the bus's, with the state home in the
  // session's home too, so that nothing of the user who runs the tests is touched; plus
  // the given changes.
  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const;
  // The session's kwinrc.
  std::string kwinrc() const { return bus_.home() / ".config/kwinrc"; }
  // WAYLAND_DISPLAY, in the bus's XDG_RUNTIME_DIR.
  const std::string &socket() const { return socket_; }
  // Stops KWin where it stands (SIGSTOP), as a compositor that hangs, or lets it go on.
  void Hang(bool hung) const;
  // A property of Night Color as busctl shows it ("b true", "u 6500").
  std::string NightColorProperty(const std::string &name) const;

 private:
  SessionBus bus_;
  TempDir binary_;
  const std::string socket_ = "kvgamma-kwin-0";
  std::unique_ptr<ChildProcess> kwin_;
};

}  // namespace kv::test
