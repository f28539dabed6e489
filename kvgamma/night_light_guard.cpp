#include "kvgamma/night_light_guard.h"

#include <unistd.h>

#include <utility>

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
  if (!keepOff_) return;
  using desktop::GnomeNightLight;
  watch_.emplace();
  watch_->WatchOwner(GnomeNightLight::kService);
  watch_->WatchProperties(GnomeNightLight::kService, GnomeNightLight::kPath,
                          GnomeNightLight::kInterface, GnomeNightLight::kDisabledProperty);
  const char *kwinService = desktop::KdeNightColor::kService;
  watch_->WatchOwner(kwinService);
  // KWin takes its name before it serves Night Color; the first change of Night Color's
  // properties tells that it is there.
  for (const auto &[path, interface] : desktop::KdeNightColor::kObjects)
    watch_->WatchProperties(kwinService, path, interface);
  gnome_.emplace();
  kde_.emplace();
  markPath_ = MarkPath();
  disabledHere_ = !markPath_.empty() && ::access(markPath_.c_str(), F_OK) == 0;
}

NightLightGuard::~NightLightGuard() { GiveBack(); }

int NightLightGuard::fd() const { return watch_ ? watch_->fd() : -1; }

void NightLightGuard::Follow(bool warming) {
  if (!keepOff_) return;
  const desktop::SessionBusWatch::Heard heard = watch_->Take();
  const char *gnomeService = desktop::GnomeNightLight::kService;
  // A service that came, came back or went is asked afresh: a restarted KWin knows no
  // inhibition, a restarted gsd-color no switch.
  const char *kwinService = desktop::KdeNightColor::kService;
  const bool kdeAnew = heard.owners.contains(kwinService) ||
                       (!kde_->present() && heard.properties.contains(kwinService));
  if (kdeAnew) kde_.emplace();
  const bool gnomeAnew = heard.owners.contains(gnomeService) ||
                         (!gnome_->present() && heard.properties.contains(gnomeService));
  if (gnomeAnew) gnome_.emplace();
  const bool switched = warming_ != warming;
  warming_ = warming;
  if (warming) {
    if (switched || kdeAnew) kde_->Inhibit();
    if (switched || gnomeAnew || heard.properties.contains(gnomeService)) KeepGnomeOff();
  } else if (switched) {
    GiveBack();
  } else if (gnomeAnew) {
    GiveGnomeBack();  // a daemon that came back while kvgamma does not warm
  }
}

void NightLightGuard::KeepGnomeOff() {
  if (!gnome_->present() || markPath_.empty()) return;
  // Disabled already: by kvgamma, or by the user, and then theirs to give back.
  if (gnome_->DisabledUntilTomorrow().value_or(true)) return;
  // The mark first: a kvgamma killed right after disabling it still gives it back.
  platform::AtomicFile mark(markPath_, 0600, platform::AtomicFile::Lasting::kThroughCrashes);
  if (!mark.Write("GNOME's night light disabled by kvgamma\n") || !mark.Commit()) return;
  // The mark stays even when the call fails: a daemon that did not answer in time may
  // still take it, and giving back a switch that is off changes nothing.
  gnome_->SetDisabledUntilTomorrow(true);
  disabledHere_ = true;
}

void NightLightGuard::GiveBack() {
  if (kde_) kde_->Uninhibit();
  GiveGnomeBack();
}

void NightLightGuard::GiveGnomeBack() {
  // The mark stays when the daemon did not take it: the next kvgamma tries again.
  if (!disabledHere_ || !gnome_ || !gnome_->SetDisabledUntilTomorrow(false)) return;
  ::unlink(markPath_.c_str());
  disabledHere_ = false;
}

}  // namespace kv::kvgamma
