// KDE Plasma's Night Color as KWin serves it on the session bus (org.kde.kwin.ColorCorrect
// at /ColorCorrect on org.kde.KWin): inhibiting it, which KWin ends by itself when the
// inhibiting client leaves the bus, so a program that crashes never leaves it inhibited.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace kv::desktop {

class KdeNightColor {
 public:
  // Connects to the session bus; present() tells whether KWin answers there.
  KdeNightColor();
  ~KdeNightColor();  // leaving the bus ends an inhibition
  KdeNightColor(const KdeNightColor &) = delete;
  KdeNightColor &operator=(const KdeNightColor &) = delete;

  bool present() const { return present_; }
  // Night Color stays off until Uninhibit, or until this connection ends.
  bool Inhibit();
  void Uninhibit();
  bool inhibiting() const { return cookie_.has_value(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool present_ = false;
  std::optional<std::uint32_t> cookie_;
};

}  // namespace kv::desktop
