// GNOME's night light as gnome-settings-daemon serves it on the session bus
// (org.gnome.SettingsDaemon.Color): whether it is disabled until tomorrow, and disabling
// it so. That switch is the daemon's state of the day, not one of the user's settings.
// No call waits longer than kBusCallTimeout for the daemon.
#pragma once

#include <memory>
#include <optional>

namespace kv::desktop {

class GnomeNightLight {
 public:
  static constexpr char kService[] = "org.gnome.SettingsDaemon.Color";
  static constexpr char kPath[] = "/org/gnome/SettingsDaemon/Color";
  static constexpr char kInterface[] = "org.gnome.SettingsDaemon.Color";
  static constexpr char kDisabledProperty[] = "DisabledUntilTomorrow";

  // Connects to the session bus; present() tells whether the daemon answers there.
  GnomeNightLight();
  ~GnomeNightLight();
  GnomeNightLight(const GnomeNightLight &) = delete;
  GnomeNightLight &operator=(const GnomeNightLight &) = delete;

  bool present() const { return present_; }
  // DisabledUntilTomorrow; none when it cannot be read.
  std::optional<bool> DisabledUntilTomorrow();
  bool SetDisabledUntilTomorrow(bool disabled);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool present_ = false;
};

}  // namespace kv::desktop
