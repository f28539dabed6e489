// KDE Plasma's Night Color as KWin serves it on the session bus: Plasma 5's
// org.kde.kwin.ColorCorrect at /ColorCorrect, or Plasma 6's org.kde.KWin.NightLight at
// /org/kde/KWin/NightLight, both on org.kde.KWin. Inhibiting it (KWin ends an inhibition
// by itself when the inhibiting client leaves the bus, so a program that crashes never
// leaves it inhibited), and telling KWin that its configuration file changed (KConfig's
// org.kde.kconfig.notify.ConfigChanged on /kwinrc), as KConfig itself does after a write,
// and reading back where Night Color heads. Every call is bounded well under a second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::desktop {

class KdeNightColor {
 public:
  static constexpr char kService[] = "org.kde.KWin";
  struct Object {
    const char *path, *interface;
  };
  // Where KWin serves Night Color: Plasma 5's, then Plasma 6's.
  static constexpr Object kObjects[] = {{"/ColorCorrect", "org.kde.kwin.ColorCorrect"},
                                        {"/org/kde/KWin/NightLight", "org.kde.KWin.NightLight"}};

  // Connects to the session bus; present() tells whether KWin's Night Color answers there.
  KdeNightColor();
  ~KdeNightColor();  // leaving the bus ends an inhibition
  KdeNightColor(const KdeNightColor &) = delete;
  KdeNightColor &operator=(const KdeNightColor &) = delete;

  bool present() const { return present_; }
  // Night Color stays off until Uninhibit, or until this connection ends.
  bool Inhibit();
  void Uninhibit();

  // The temperature Night Color heads for now (it reaches it over a few seconds): its
  // target while it runs, 6500 K while it is off or inhibited; none when KWin does not
  // answer.
  std::optional<unsigned> TargetTemperature() const;
  // Whether any program keeps Night Color off now.
  bool InhibitedByAnyone() const;

  // Tells KWin that these keys of kwinrc's group changed.
  bool NotifyConfigChanged(const std::string &group, const std::vector<std::string> &keys);
  // Takes this well-known name on the session bus; false when another process holds it.
  bool TakeName(const char *name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool present_ = false;
  std::optional<std::uint32_t> cookie_;
};

}  // namespace kv::desktop
