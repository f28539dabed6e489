// The desktop's own night light kept from warming on top of Kelvo's while kvgamma warms
// the screen, and given back when night mode goes off or kvgamma ends:
//  - GNOME's is disabled until tomorrow. A mark in the runtime directory says that kvgamma
//    disabled it: a kvgamma started after one that was killed takes the mark over (and
//    gives the night light back when it does not warm), and --reset gives it back. One the
//    user disabled is theirs; once the daemon clears the switch itself (its morning, a
//    restart) while kvgamma warms, kvgamma disables it again, and gives it back.
//  - KDE Plasma's Night Color is inhibited; KWin ends the inhibition by itself when
//    kvgamma leaves the bus, killed or not, and forgets it when KWin restarts.
// Both services are watched on the session bus: one that starts after kvgamma, comes back
// or changes its switch is looked at again, without a poll.
#pragma once

#include <optional>
#include <string>

#include "desktop/gnome_night_light.h"
#include "desktop/kde_night_color.h"
#include "desktop/session_bus_watch.h"

namespace kv::kvgamma {

class NightLightGuard {
 public:
  // Takes over the mark of a kvgamma before this one. Inert unless `keepOff` (a backend
  // that warms through the desktop's night light itself).
  explicit NightLightGuard(bool keepOff = true);
  ~NightLightGuard();  // gives it back
  NightLightGuard(const NightLightGuard &) = delete;
  NightLightGuard &operator=(const NightLightGuard &) = delete;

  // For poll(): readable when a night light's service came, went or changed its switch;
  // -1 when there is nothing to hear.
  int fd() const;
  // Whether kvgamma warms now; also takes what the services said since the last call. The
  // services are asked only when either changes.
  void Follow(bool warming);
  // Gives the night light back now, if kvgamma disabled it.
  void GiveBack();

 private:
  void KeepGnomeOff();
  void GiveGnomeBack();

  bool keepOff_;
  // First: a service that comes while the others below are asked is still heard of.
  std::optional<desktop::SessionBusWatch> watch_;
  std::optional<desktop::GnomeNightLight> gnome_;
  std::optional<desktop::KdeNightColor> kde_;
  std::string markPath_;  // empty without a runtime directory
  bool disabledHere_ = false;
  std::optional<bool> warming_;  // as last followed
};

}  // namespace kv::kvgamma
