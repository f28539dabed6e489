/*
 * Runs kvgamma on a Wayland compositor's outputs: it takes the ending signals and the per-display
 * lock, claims the outputs, binds the filter and then sits in a poll loop until a signal or a
 * failure. RunOnWayland does the setup in an order that matters, and hands the compositor and the
 * follower to ServeWayland. TakeUpOutputs serves both, once at the start and again whenever the
 * compositor reports a change, and decides whether there is still something to warm. The follower
 * holds the target warmth, so an output that appears later gets it on the next rescan.
 */
#include "tools/kvgamma_wayland.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "platform/service_notify.h"
#include "tools/config_wake.h"
#include "tools/gamma_follower.h"
#include "tools/kept_ramps.h"
#include "tools/kvgamma_support.h"

namespace kv::tools::kvgamma {
namespace {

using kv::platform::WaylandGamma;
using Clock = GammaFollower::Clock;

// The compositor's name as WAYLAND_DISPLAY gives it, wayland-0 when unset.
std::string WaylandDisplay() {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// For messages only; the instance lock is named from the raw WaylandDisplay().
std::string WaylandName() { return kv::tools::ShownOnTerminal(WaylandDisplay()); }

// Why a compositor named relative to XDG_RUNTIME_DIR cannot be reached, when that is why.
const char *RuntimeDirUnset() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // The result is a suffix for a message, hence the leading space and the empty string. An
  // absolute path such as /tmp/w needs no runtime directory, while wayland-1 does.
  return WaylandDisplay().starts_with('/') || (runtime != nullptr && *runtime != '\0')
             ? ""
             : " (XDG_RUNTIME_DIR is not set)";
}

// One line for each output whose gamma the compositor refused or took back; true when
// there was any.
bool ReportRefusals(WaylandGamma &compositor) {
  const std::vector<WaylandGamma::Refusal> refusals = compositor.TakeRefusals();
  for (const WaylandGamma::Refusal &refusal : refusals) {
    const std::string output = kv::tools::ShownOnTerminal(refusal.output);
    if (refusal.hadGamma)
      Complain(
          "the Wayland display %s took back the gamma of output %s (another program "
          "took it over); left as it is",
          WaylandName().c_str(), output.c_str());
    else
      Complain(
          "the Wayland display %s refused the gamma of output %s (the output has none, "
          "or another program holds it)",
          WaylandName().c_str(), output.c_str());
  }
  return !refusals.empty();
}

// After the outputs changed: refusals said, the followed outputs brought up to date. False,
// after saying so unless a refusal just did, when no output is left to warm: every output
// there (at least one) has refused, or there was none from the start.
bool TakeUpOutputs(WaylandGamma &compositor, GammaFollower &follower, bool first,
                   std::size_t &outputs) {
  // Comes first, so that a specific refusal is printed instead of the general complaint below, not
  // as well as it.
  const bool refusalsSaid = ReportRefusals(compositor);
  outputs = follower.Rescan().crtcs;
  if (outputs > 0 || compositor.waiting() > 0) return true;
  // With both of two outputs refused, refused() is 2 and the result is false; at the start, having
  // none is final even without a refusal.
  if (!first && compositor.refused() == 0) return true;  // all unplugged: wait for one
  if (!refusalsSaid)
    Complain("the Wayland display %s has no output with a gamma ramp", WaylandName().c_str());
  return false;
}

// Sleeps until the compositor, the filter (when `counters` are followed) or a signal says
// something; the ramps head for the warmth the follower has, or for the counters'.
int ServeWayland(WaylandGamma &compositor, GammaFollower &follower, int signals,
                 const ULONG *counters, kv::tools::ConfigWake *configWake) {
  // Indexes into fds, so the order must match the initialiser below.
  enum { kDisplay, kSignals, kConfig };
  // poll ignores an entry whose descriptor is -1 and sets its revents to 0, so --once needs no
  // separate array.
  pollfd fds[3] = {{compositor.fd(), POLLIN, 0},
                   {signals, POLLIN, 0},
                   {configWake != nullptr ? configWake->fd() : -1, POLLIN, 0}};
  for (;;) {
    // Idle, nothing but an event wakes it: the compositor announces every output.
    const int ready = ::poll(fds, 3, follower.fading() ? kFadeTickMs : -1);
    // EINTR falls through with ready at -1; revents may then be stale, which is why each test
    // below asks for ready > 0 first.
    if (ready < 0 && errno != EINTR) {
      Complain("poll failed: %s", std::strerror(errno));
      compositor.Release();
      return kExitSystem;
    }
    // Tested before the display, so a signal that arrives together with a lost connection still
    // ends with 0.
    if (ready > 0 && (fds[kSignals].revents & POLLIN) != 0) {
      compositor.Release();  // the compositor puts each output's own ramp back
      return kExitOk;
    }
    // Drained before the counters are read further down, so a change made after that read wakes
    // poll again.
    if (ready > 0 && configWake != nullptr && (fds[kConfig].revents & POLLIN) != 0)
      configWake->Drain();
    // Tests for a nonzero revents, not just POLLIN, so that a hangup or error on the connection is
    // noticed too. The call is made on fade ticks as well, with false.
    const bool changed = compositor.TakeChanges(ready > 0 && fds[kDisplay].revents != 0);
    if (compositor.lost()) {
      Complain("lost the connection to the Wayland display %s", WaylandName().c_str());
      return kExitDisplay;
    }
    std::size_t outputs = 0;
    if (changed && !TakeUpOutputs(compositor, follower, false, outputs)) return kExitNoGamma;
    // Without counters the target stays as Follow set it, and Step only carries it out.
    if (counters != nullptr)
      follower.FollowCounters(counters, Clock::now());
    else
      follower.Step(Clock::now());
  }
}

}  // namespace

bool WaylandSessionAround() {
  // A set variable is enough and nothing is probed here; with the automatic backend, main goes on
  // to X if the connection then fails.
  for (const char *variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    if (const char *value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status {};
  return ::stat((std::string(runtime) + "/wayland-0").c_str(), &status) == 0 &&
         S_ISSOCK(status.st_mode);
}

void ComplainNoDisplay() {
  // The text states that DISPLAY is not set, so call it only once that has been checked.
  Complain("cannot reach the Wayland display %s%s, and DISPLAY is not set", WaylandName().c_str(),
           RuntimeDirUnset());
}

int RunOnWayland(WaylandGamma &compositor, const KvgammaOptions &options) {
  if (compositor.state() == WaylandGamma::State::kNoDisplay) {
    Complain("cannot reach the Wayland display %s%s", WaylandName().c_str(), RuntimeDirUnset());
    return kExitDisplay;
  }
  if (compositor.state() == WaylandGamma::State::kNoGammaControl) {
    Complain(
        "the Wayland display %s offers no gamma control (zwlr_gamma_control_manager_v1): "
        "only wlroots-based compositors let kvgamma set the gamma; GNOME and KDE keep it "
        "to themselves and have a night light of their own",
        WaylandName().c_str());
    return kExitNoGamma;
  }
  std::unique_ptr<platform::EndingSignals> ending;
  // Taken before the lock and the claim, so a signal during startup waits in the descriptor until
  // the loop reads it. --reset never reaches the loop and goes without.
  if (options.mode != KvgammaOptions::Mode::kReset && !(ending = TakeEndingSignals()))
    return kExitSystem;
  const int signals = ending ? ending->fd() : -1;
  // One kvgamma per compositor.
  kv::platform::NamedLock instanceLock;
  // The lock lives in this function's scope, so it is held through ServeWayland. It must come
  // before Claim: a second kvgamma returns here without having touched an output.
  if (const std::optional<int> exitCode =
          TakeDisplay(instanceLock, kv::tools::DisplayInstanceName("wayland", WaylandDisplay()),
                      "Wayland", WaylandName()))
    return *exitCode;
  const std::vector<std::string> names = compositor.OutputNames();
  // An unknown name is only reported; the outputs that do exist are still served.
  for (const std::string &name : options.outputs)
    if (std::find(names.begin(), names.end(), name) == names.end())
      Complain("the Wayland display %s has no output '%s'", WaylandName().c_str(),
               kv::tools::ShownOnTerminal(name).c_str());
  if (options.mode == KvgammaOptions::Mode::kReset) {
    std::printf(
        "kvgamma: nothing to reset on the Wayland display %s: the compositor puts back "
        "an output's own ramp when the program that set it ends\n",
        WaylandName().c_str());
    return kExitOk;
  }

  // After the --reset return, so that a reset claims no output.
  compositor.Claim(options.outputs);
  const bool once = options.mode == KvgammaOptions::Mode::kOnce;
  // The null pointer stands where X11 passes its kept ramps: with identity as the original there
  // is nothing to store.
  GammaFollower follower(compositor, GammaFollower::Originals::kIdentity,
                         once ? Clock::duration::zero() : Clock::duration(options.fade), nullptr,
                         options.outputs);
  PFN_KVWAITCONFIG waitConfig = nullptr;
  const ULONG *counters = BindFilter(!once, once ? nullptr : &waitConfig);
  if (counters == nullptr) return kExitFilter;
  kv::tools::ConfigWake configWake;
  // Started before the counters are read, so a change between that read and the first poll is not
  // missed.
  if (!once && !configWake.Start(waitConfig)) {
    Complain("cannot wait for changes of night mode: %s", std::strerror(errno));
    return kExitSystem;
  }
  const kv::tools::Warmth warmth = kv::tools::WarmthOfCounters(counters);
  // The target is set before TakeUpOutputs rescans, so the first scan already works towards it.
  follower.Follow(warmth, Clock::now());
  std::size_t outputs = 0;
  // Checked ahead of the outputs, so a dropped connection gives exit code 3 and not the 4 of a
  // display without gamma.
  if (compositor.lost()) {
    Complain("lost the connection to the Wayland display %s", WaylandName().c_str());
    return kExitDisplay;
  }
  if (!TakeUpOutputs(compositor, follower, true, outputs)) return kExitNoGamma;
  if (once) {
    // Neutral warmth leaves nothing to hold, so --once can end here instead of staying.
    if (warmth == kv::tools::Warmth{}) {
      std::printf("kvgamma: night mode off: identity ramps on %zu output%s\n", outputs,
                  Plural(outputs));
      return kExitOk;
    }
    std::printf("kvgamma: night mode applied on %zu output%s; kept until kvgamma is ended\n",
                outputs, Plural(outputs));
    std::fflush(stdout);
    // Null counters and no wake: later changes of night mode are not followed, but outputs that
    // appear are still taken up.
    return ServeWayland(compositor, follower, signals, nullptr, nullptr);
  }
  std::printf("kvgamma: following %s on %zu output%s\n", kv::kFilterModuleName, outputs,
              Plural(outputs));
  // Flushed because the loop may sleep for long, and stdout is buffered when it is not a terminal.
  std::fflush(stdout);
  kv::platform::NotifyServiceReady();
  return ServeWayland(compositor, follower, signals, counters, &configWake);
}

}  // namespace kv::tools::kvgamma
