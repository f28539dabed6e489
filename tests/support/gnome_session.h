// A GNOME display server for a test, on a private session bus (dbus-daemon): mutter as the
// window manager of an X server of the test's (`mutter --x11 --replace`), which then serves
// org.gnome.Mutter.DisplayConfig with that server's real CRTCs; or mutter as a headless
// Wayland compositor with one virtual monitor, which lists no CRTC.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace kv::test {

class GnomeSession {
 public:
  // Why it cannot run here, or "" when it can.
  static std::string Unavailable();

  // Starts the bus and mutter on the X `display` and waits until DisplayConfig answers;
  // throws when it does not within 20 seconds.
  explicit GnomeSession(const std::string &display);
  struct HeadlessWayland {
    std::string runtimeDir;  // XDG_RUNTIME_DIR, this user's
    std::string socket;      // WAYLAND_DISPLAY
  };
  // The same with mutter as a headless Wayland compositor.
  explicit GnomeSession(const HeadlessWayland &wayland);
  ~GnomeSession();  // stops mutter and the bus
  GnomeSession(const GnomeSession &) = delete;
  GnomeSession &operator=(const GnomeSession &) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string &busAddress() const { return busAddress_; }
  bool mutterRunning() const;

 private:
  void Start(const std::vector<std::string> &mutterArgs, const EnvironmentChanges &env);

  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> mutter_;
  std::string busAddress_;
};

}  // namespace kv::test
