#include "kvgamma/night_light_guard.h"

#include <unistd.h>

#include "kvgamma/kept_ramps.h"
#include "platform/atomic_file.h"

namespace kv::kvgamma {
namespace {

constexpr char kMarkName[] = "kvgamma-gnome-night-light.disabled";

// The mark's path in the runtime directory, checked as for every file of this user's
// state; empty when there is none to be had.
std::string MarkPath() {
  std::string problem;
  const std::string directory = CheckedRuntimeDirectory(problem);
  return directory.empty() ? std::string() : directory + "/" + kMarkName;
}

}  // namespace

NightLightGuard::NightLightGuard(bool keepOff) : keepOff_(keepOff) {
  if (!keepOff_ || !gnome_.present()) return;
  markPath_ = MarkPath();
  disabledHere_ = !markPath_.empty() && ::access(markPath_.c_str(), F_OK) == 0;
}

NightLightGuard::~NightLightGuard() { GiveBack(); }

void NightLightGuard::Follow(bool warming) {
  if (!keepOff_ || warming_ == warming) return;
  warming_ = warming;
  if (!warming) {
    GiveBack();
    return;
  }
  if (kde_.present()) kde_.Inhibit();
  if (!gnome_.present()) return;
  // Disabled by the user already: theirs to give back.
  if (disabledHere_ || markPath_.empty() || gnome_.DisabledUntilTomorrow().value_or(true)) return;
  // The mark first: a kvgamma killed right after disabling it still gives it back.
  platform::AtomicFile mark(markPath_, 0600, platform::AtomicFile::Lasting::kThroughCrashes);
  if (!mark.Write("GNOME's night light disabled by kvgamma\n") || !mark.Commit()) return;
  disabledHere_ = gnome_.SetDisabledUntilTomorrow(true);
  if (!disabledHere_) ::unlink(markPath_.c_str());
}

void NightLightGuard::GiveBack() {
  kde_.Uninhibit();
  // The mark stays when the daemon did not take it: the next kvgamma tries again.
  if (!disabledHere_ || !gnome_.SetDisabledUntilTomorrow(false)) return;
  ::unlink(markPath_.c_str());
  disabledHere_ = false;
}

}  // namespace kv::kvgamma
