// The desktop's own night light kept from warming on top of Kelvo's while kvgamma warms
// the screen, and given back when night mode goes off or kvgamma ends:
//  - GNOME's is disabled until tomorrow. A mark in the runtime directory says that kvgamma
//    disabled it: a kvgamma started after one that was killed takes the mark over (and
//    gives the night light back when it does not warm), and --reset gives it back.
//  - KDE Plasma's Night Color is inhibited; KWin ends the inhibition by itself when
//    kvgamma leaves the bus, killed or not.
// Inert for a desktop whose service does not answer on the session bus when kvgamma starts.
#pragma once

#include <optional>
#include <string>

#include "desktop/gnome_night_light.h"
#include "desktop/kde_night_color.h"

namespace kv::kvgamma {

class NightLightGuard {
 public:
  // Takes over the mark of a kvgamma before this one. Inert unless `keepOff` (a backend
  // that warms through the desktop's night light itself).
  explicit NightLightGuard(bool keepOff = true);
  ~NightLightGuard();  // gives it back
  NightLightGuard(const NightLightGuard &) = delete;
  NightLightGuard &operator=(const NightLightGuard &) = delete;

  // Whether kvgamma warms the screen now; the daemon is asked only when that changes.
  void Follow(bool warming);
  // Gives the night light back now, if kvgamma disabled it.
  void GiveBack();

 private:
  bool keepOff_;
  desktop::GnomeNightLight gnome_;
  desktop::KdeNightColor kde_;
  std::string markPath_;  // empty without a runtime directory
  bool disabledHere_ = false;
  std::optional<bool> warming_;  // as last followed
};

}  // namespace kv::kvgamma
