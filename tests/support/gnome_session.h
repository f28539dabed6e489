// A GNOME session's services for a test, on a private session bus: mutter as the window manager
// of an X server of the test's (`mutter --x11 --replace`), which then serves
// org.gnome.Mutter.DisplayConfig with that server's real CRTCs; mutter as a headless Wayland
// compositor with one virtual monitor, which lists no CRTC; or GNOME's night light
// (gsd-color) forced on for the whole day.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/session_bus.h"

namespace kv::test {

class GnomeSession {
 public:
  // Why mutter cannot run here, or "" when it can.
  static std::string Unavailable();
  // Why GNOME's night light cannot run here, or "" when it can.
  static std::string NightLightUnavailable();

  // Starts the bus and mutter on the X `display` and waits until DisplayConfig answers;
  // throws when it does not within 20 seconds.
  explicit GnomeSession(const std::string &display);
  struct HeadlessWayland {
    std::string runtimeDir;  // XDG_RUNTIME_DIR, this user's
    std::string socket;      // WAYLAND_DISPLAY
  };
  // The same with mutter as a headless Wayland compositor.
  explicit GnomeSession(const HeadlessWayland &wayland);
  struct NightLight {
    std::string display;  // the X display gsd-color runs on
    unsigned temperature;
    bool startNow = true;  // else StartNightLight starts gsd-color
  };
  // The bus and gsd-color with the night light on all day at this temperature; waits until
  // the daemon has reached it.
  explicit GnomeSession(const NightLight &nightLight);
  ~GnomeSession();  // stops mutter or gsd-color, and the bus
  GnomeSession(const GnomeSession &) = delete;
  GnomeSession &operator=(const GnomeSession &) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string &busAddress() const { return bus_.address(); }
  bool mutterRunning() const;
  // Sends the signal to mutter or gsd-color (SIGSTOP, SIGCONT).
  void SignalServer(int signal) const;
  // Starts gsd-color as a NightLight session does, after killing the one that runs;
  // waits until it answers on the bus.
  void StartNightLight();
  // Sets a key of org.gnome.settings-daemon.plugins.color with gsettings.
  void SetColorSetting(const std::string &key, const std::string &value) const;
  // `gdbus monitor` of the night light's signals, once it listens: a line for each change
  // of its properties from then on, e.g. "... ({'DisabledUntilTomorrow': <false>}, ...)".
  std::unique_ptr<ChildProcess> MonitorNightLight() const;

  // The night light's property (Temperature, NightLightActive, DisabledUntilTomorrow) as
  // busctl shows it ("u 6500", "b true"); empty when it cannot be read.
  std::string NightLightProperty(const std::string &name) const;
  // A key of org.gnome.settings-daemon.plugins.color as gsettings shows it.
  std::string ColorSetting(const std::string &key) const;

 private:
  // Runs the command until it succeeds, while mutter runs; throws after 20 seconds.
  void WaitFor(const std::vector<std::string> &command);

  SessionBus bus_;
  std::string nightLightDisplay_;
  std::unique_ptr<ChildProcess> server_;  // mutter or gsd-color
};

}  // namespace kv::test
