#include "tools/kvgamma_x11.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <optional>
#include <string>

#include "platform/gamma_ramps.h"
#include "platform/named_lock.h"
#include "platform/service_notify.h"
#include "tools/config_wake.h"
#include "tools/gamma_follower.h"
#include "tools/kept_ramps.h"
#include "tools/kvgamma_support.h"

namespace kv::tools::kvgamma {
namespace {

using kv::platform::GammaDisplay;
using Clock = GammaFollower::Clock;

// A change of configuration wakes kvgamma at once. Idle, it looks every two seconds for
// ramps that another program set (RandR tells nobody of a new ramp).
constexpr auto kRescanEvery = std::chrono::seconds(2);

// DISPLAY as it may be shown on a terminal.
std::string DisplayName() {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "(DISPLAY is not set)";
  return kv::tools::ShownOnTerminal(name);
}

// Says which of the outputs asked for the display does not have.
void ReportUnknownOutputs(GammaDisplay &display, const std::vector<std::string> &asked) {
  std::set<std::string> known;
  for (const kv::platform::CrtcGamma &crtc : display.Crtcs())
    known.insert(crtc.outputs.begin(), crtc.outputs.end());
  for (const std::string &name : asked)
    if (!known.contains(name))
      Complain("the X display %s has no output '%s' driven by a CRTC", DisplayName().c_str(),
               kv::tools::ShownOnTerminal(name).c_str());
}

// The CRTCs found first; false, after saying so, when none has a ramp to set.
bool FirstScan(GammaFollower &follower, std::size_t &crtcs) {
  const GammaFollower::Scan scan = follower.Rescan();
  crtcs = scan.crtcs;
  if (scan.crtcs == 0) {
    Complain("no CRTC of the X display %s has a gamma ramp (gamma size 0, as under Wayland)",
             DisplayName().c_str());
    return false;
  }
  for (const kv::platform::CrtcId crtc : scan.withoutGamma)
    Complain("CRTC %lu has no gamma ramp (gamma size 0); left as it is", crtc);
  return true;
}

// --reset: each CRTC's kept original where one is known, else identity; nothing is kept
// afterwards.
int Reset(GammaDisplay &display, KeptRamps &kept, const std::vector<std::string> &outputs) {
  std::size_t crtcs = 0, originals = 0;
  for (const kv::platform::CrtcGamma &found : display.Crtcs()) {
    if (!kv::tools::DrivesOneOf(found, outputs) || found.gammaSize == 0) continue;
    const kv::platform::GammaRamp *original = kept.Original(found.crtc, found.gammaSize);
    if (!display.WriteRamp(
            found.crtc, original != nullptr ? *original : kv::tools::IdentityRamp(found.gammaSize)))
      continue;
    ++crtcs;
    if (original != nullptr) ++originals;
    kept.Forget(found.crtc);
  }
  if (crtcs == 0) {
    Complain("no CRTC of the X display %s has a gamma ramp (gamma size 0, as under Wayland)",
             DisplayName().c_str());
    return kExitNoGamma;
  }
  if (kept.empty())
    kept.Remove();
  else
    kept.Save();
  if (originals == 0)
    std::printf("kvgamma: identity ramps on %zu CRTC%s\n", crtcs, Plural(crtcs));
  else
    std::printf("kvgamma: kept original ramps on %zu CRTC%s, identity ramps on %zu\n", originals,
                Plural(originals), crtcs - originals);
  return display.lost() ? kExitDisplay : kExitOk;
}

// --once: night mode as it is now, from identity (or the kept originals), and end.
int ApplyOnce(GammaFollower &follower, GammaDisplay &display) {
  const ULONG *counters = BindFilter(false);
  if (counters == nullptr) return kExitFilter;
  const kv::tools::Warmth warmth = kv::tools::WarmthOfCounters(counters);
  follower.Follow(warmth, Clock::now());
  std::size_t crtcs = 0;
  if (!FirstScan(follower, crtcs)) return kExitNoGamma;
  if (warmth == kv::tools::Warmth{})
    std::printf("kvgamma: night mode off: identity ramps on %zu CRTC%s\n", crtcs, Plural(crtcs));
  else
    std::printf("kvgamma: night mode applied on %zu CRTC%s\n", crtcs, Plural(crtcs));
  return display.lost() ? kExitDisplay : kExitOk;
}

// Follows the words until a signal comes; then every original goes back.
int Follow(GammaDisplay &display, GammaFollower &follower, int signals) {
  PFN_KVWAITCONFIG waitConfig = nullptr;
  const ULONG *counters = BindFilter(true, &waitConfig);
  if (counters == nullptr) return kExitFilter;
  // Woken by every change from here on, so none between reading the words and sleeping
  // is missed.
  kv::tools::ConfigWake configWake;
  if (!configWake.Start(waitConfig)) {
    Complain("cannot wait for changes of night mode: %s", std::strerror(errno));
    return kExitSystem;
  }
  // The target first, so that the first scan writes each CRTC's warm ramp at once.
  follower.Follow(kv::tools::WarmthOfCounters(counters), Clock::now());
  std::size_t crtcs = 0;
  if (!FirstScan(follower, crtcs)) return kExitNoGamma;
  std::printf("kvgamma: following %s on %zu CRTC%s\n", kv::kFilterModuleName, crtcs, Plural(crtcs));
  std::fflush(stdout);
  kv::platform::NotifyServiceReady();

  enum { kDisplay, kSignals, kConfig };
  pollfd fds[3] = {{display.fd(), POLLIN, 0}, {signals, POLLIN, 0}, {configWake.fd(), POLLIN, 0}};
  Clock::time_point nextRescan = Clock::now() + kRescanEvery;
  for (;;) {
    const auto untilRescan =
        std::chrono::ceil<std::chrono::milliseconds>(nextRescan - Clock::now());
    const int timeoutMs =
        follower.fading() ? kFadeTickMs : static_cast<int>(std::max<long>(untilRescan.count(), 0));
    const int ready = ::poll(fds, 3, timeoutMs);
    if (ready < 0 && errno != EINTR) {
      Complain("poll failed: %s", std::strerror(errno));
      follower.Restore();
      return kExitSystem;
    }
    if (ready > 0 && (fds[kSignals].revents & POLLIN) != 0) {
      follower.Restore();
      return kExitOk;
    }
    if (ready > 0 && (fds[kConfig].revents & POLLIN) != 0) configWake.Drain();
    // Monitors that came or changed; also a connection the server closed shows here.
    // Every two seconds, ramps that another program set without an event.
    const bool readable = ready > 0 && fds[kDisplay].revents != 0;
    const bool changed = display.TakeChanges(readable);
    const Clock::time_point now = Clock::now();
    if (changed || now >= nextRescan) {
      for (const kv::platform::CrtcId crtc : follower.Rescan().withoutGamma)
        Complain("CRTC %lu has no gamma ramp (gamma size 0); left as it is", crtc);
      nextRescan = now + kRescanEvery;
    }
    if (display.lost()) {
      Complain("lost the connection to the X display %s", DisplayName().c_str());
      return kExitDisplay;
    }
    follower.FollowCounters(counters, Clock::now());
  }
}

}  // namespace

int RunOnX11(const KvgammaOptions &options) {
  // 1. The ending signals wait in a signalfd from the start, so that one arriving while
  //    kvgamma starts still puts the originals back.
  std::unique_ptr<platform::EndingSignals> ending;
  if (options.mode == KvgammaOptions::Mode::kResident && !(ending = TakeEndingSignals()))
    return kExitSystem;
  const int signals = ending ? ending->fd() : -1;
  // 2. The display, with RandR.
  GammaDisplay display;
  if (display.state() == GammaDisplay::State::kNoDisplay) {
    Complain("cannot reach the X display %s", DisplayName().c_str());
    return kExitDisplay;
  }
  if (display.state() == GammaDisplay::State::kNoRandr) {
    Complain("the X display %s has no RandR 1.2, so no gamma ramps", DisplayName().c_str());
    return kExitNoGamma;
  }
  // 3. One kvgamma per display; then what the ones before it kept.
  const std::string instance = kv::tools::DisplayInstanceName("x11", std::getenv("DISPLAY"));
  kv::platform::NamedLock instanceLock;
  if (const std::optional<int> exitCode = TakeDisplay(instanceLock, instance, "X", DisplayName()))
    return *exitCode;
  KeptRamps kept(instance + ".ramps");
  kept.Load();
  if (!kept.problem().empty()) Complain("%s", kept.problem().c_str());
  if (!options.outputs.empty()) ReportUnknownOutputs(display, options.outputs);
  // 4. Ending at once, or following.
  switch (options.mode) {
    case KvgammaOptions::Mode::kReset:
      return Reset(display, kept, options.outputs);
    case KvgammaOptions::Mode::kOnce: {
      GammaFollower follower(display, GammaFollower::Originals::kIdentity, {}, &kept,
                             options.outputs);
      return ApplyOnce(follower, display);
    }
    default: {
      GammaFollower follower(display, GammaFollower::Originals::kAsFound, options.fade, &kept,
                             options.outputs);
      return Follow(display, follower, signals);
    }
  }
}

}  // namespace kv::tools::kvgamma
