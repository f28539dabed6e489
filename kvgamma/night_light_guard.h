// The desktop's own night light kept from warming on top of Kelvo's: GNOME's is disabled
// until tomorrow while kvgamma warms the screen, and given back when night mode goes off
// or kvgamma ends. A mark in the runtime directory says that kvgamma disabled it, so the
// next kvgamma (or --reset) gives it back after one that was killed. Inert where no GNOME
// settings daemon answers on the session bus.
#pragma once

#include <string>

#include "desktop/gnome_night_light.h"

namespace kv::kvgamma {

class NightLightGuard {
 public:
  // Gives back what a kvgamma before this one left disabled.
  NightLightGuard();
  ~NightLightGuard();  // gives it back
  NightLightGuard(const NightLightGuard &) = delete;
  NightLightGuard &operator=(const NightLightGuard &) = delete;

  // Whether kvgamma warms the screen now.
  void Follow(bool warming);

 private:
  void GiveBack();

  desktop::GnomeNightLight gnome_;
  std::string markPath_;  // empty without a runtime directory
  bool disabledHere_ = false;
};

}  // namespace kv::kvgamma
