#include "kvgamma/night_light_guard.h"

#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/runtime_dir.h"

namespace kv::kvgamma {
namespace {

constexpr char kMarkName[] = "kvgamma-gnome-night-light.disabled";

// The mark's path in the runtime directory, checked as for every file of this user's
// state; empty when there is none to be had.
std::string MarkPath() {
  const std::string directory = platform::RuntimeDirectoryPath();
  std::string problem;
  const int fd = platform::detail::OpenRuntimeDirectory(directory, problem);
  if (fd < 0) return {};
  ::close(fd);
  return directory + "/" + kMarkName;
}

}  // namespace

NightLightGuard::NightLightGuard() {
  if (!gnome_.present()) return;
  markPath_ = MarkPath();
  if (!markPath_.empty() && ::access(markPath_.c_str(), F_OK) == 0) {
    disabledHere_ = true;
    GiveBack();
  }
}

NightLightGuard::~NightLightGuard() { GiveBack(); }

void NightLightGuard::Follow(bool warming) {
  if (!gnome_.present()) return;
  if (!warming) {
    GiveBack();
    return;
  }
  // Disabled by the user already: theirs to give back.
  if (disabledHere_ || gnome_.DisabledUntilTomorrow().value_or(true)) return;
  // The mark first: a kvgamma killed right after disabling it still gives it back.
  if (markPath_.empty()) return;
  platform::AtomicFile mark(markPath_, 0600, platform::AtomicFile::Lasting::kThroughCrashes);
  if (!mark.Write("GNOME's night light disabled by kvgamma\n") || !mark.Commit()) return;
  disabledHere_ = gnome_.SetDisabledUntilTomorrow(true);
  if (!disabledHere_) ::unlink(markPath_.c_str());
}

void NightLightGuard::GiveBack() {
  if (!disabledHere_) return;
  gnome_.SetDisabledUntilTomorrow(false);
  ::unlink(markPath_.c_str());
  disabledHere_ = false;
}

}  // namespace kv::kvgamma
