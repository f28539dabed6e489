// kvgamma: the real display follows night mode. The colour lookup table (gamma ramp) of
// every monitor warms each channel as the filter does, whenever the filter's configuration
// changes, and gets its original back when kvgamma ends. On X these are the RandR CRTCs'
// ramps; under a wlroots-based Wayland compositor the outputs' gamma, through the gamma
// control protocol. kvgamma takes the compositor when one answers at WAYLAND_DISPLAY (or
// wayland-0 in XDG_RUNTIME_DIR), else the X display of DISPLAY; --backend chooses.
//
//   kvgamma [--fade SECONDS]   follows night mode until SIGINT, SIGTERM or SIGHUP
//   kvgamma --once             applies night mode as it is now, from identity ramps, and ends
//                              (on Wayland: and stays until a signal, as the compositor
//                              drops the ramps of a program that ends)
//   kvgamma --reset            puts the kept originals (else identity) back, and ends
//   --output NAME[,NAME...]    only the CRTCs of these outputs; the others are left alone
//   --backend x11|wayland      the kind of display, instead of the one found
//
// One kvgamma per display: a second one says so and ends with 0, touching no ramp. On X
// the originals and the ramps it writes are kept in the runtime directory, so a kvgamma
// that starts after one that crashed or was killed never takes a warm ramp for an
// original; a Wayland compositor puts the outputs' own ramps back by itself.
// While it follows, it is a display chain of its own: the filter is initialised with
// kvgamma as its display driver, so the panel and kvcheck show the filter as active. It
// sleeps until the filter's configuration changes, a monitor changes or a signal comes,
// and on X every two seconds looks whether another program has set a ramp of its own.
//
// Exit codes: 0 done, 1 the filter module cannot be loaded or initialised, 2 usage error,
// 3 no display (or the connection was lost), 4 no RandR or no CRTC with a gamma ramp (on
// Wayland: no gamma control, or no output left whose gamma kvgamma may set), 5 a system
// call failed.
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "common/client_exports.h"
#include "common/gradd.h"
#include "platform/gamma_ramps.h"
#include "platform/module_loader.h"
#include "platform/named_lock.h"
#include "platform/service_notify.h"
#include "platform/wayland_gamma.h"
#include "tools/config_wake.h"
#include "tools/gamma_follower.h"
#include "tools/kept_ramps.h"
#include "tools/kvgamma_options.h"

namespace {

using kv::platform::GammaDisplay;
using kv::platform::WaylandGamma;
using kv::tools::GammaFollower;
using kv::tools::KeptRamps;
using kv::tools::KvgammaOptions;
using Clock = GammaFollower::Clock;

constexpr int kExitOk = 0;
constexpr int kExitFilter = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDisplay = 3;
constexpr int kExitNoGamma = 4;
constexpr int kExitSystem = 5;

// A change of configuration wakes kvgamma at once. Idle, it looks every two seconds for
// ramps that another program set (RandR tells nobody of a new ramp). A fade takes 25
// steps a second.
constexpr auto kRescanEvery = std::chrono::seconds(2);
constexpr int kFadeTickMs = 40;

// The filter's place after kvgamma's own driver in this process's chain.
constexpr ULONG kFilterGid = 1;

void Complain(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Complain(const char *format, ...) {
  std::fputs("kvgamma: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// DISPLAY as it may be shown on a terminal.
std::string DisplayName() {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "(DISPLAY is not set)";
  return kv::tools::ShownOnTerminal(name);
}

// kvgamma's display driver: nothing to draw, every command done.
ULONG OwnDriverEntry(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

// The filter's counter block, the library loaded by module name for good; with
// `asChain`, after initialising the filter as this process's display chain and binding
// its wait for changes into `waitConfig`. Null after saying why not.
const ULONG *BindFilter(bool asChain, PFN_KVWAITCONFIG *waitConfig = nullptr) {
  const char *name = kv::kFilterModuleName;
  char failName[260] = "";
  kv::platform::Module *module = nullptr;
  ULONG rc = kv::platform::LoadModule(failName, sizeof failName, name, &module);
  if (rc != kv::platform::kLoadOk) {
    Complain("cannot load the filter module %s: rc=%lu (%s)", name, static_cast<unsigned long>(rc),
             failName);
    return nullptr;
  }
  const auto bind = [&](ULONG ordinal, void **address) {
    const ULONG bound = kv::platform::QueryProcAddr(module, ordinal, address);
    if (bound != kv::platform::kLoadOk)
      Complain("the filter module %s has no export ordinal %lu: rc=%lu", name,
               static_cast<unsigned long>(ordinal), static_cast<unsigned long>(bound));
    return bound == kv::platform::kLoadOk;
  };
  void *getCounters = nullptr, *hwEntry = nullptr, *wait = nullptr;
  if (!bind(kv::kOrdinalGetCounters, &getCounters)) return nullptr;
  if (asChain && (!bind(kv::kOrdinalHWEntry, &hwEntry) || !bind(kv::kOrdinalWaitConfig, &wait)))
    return nullptr;
  if (waitConfig != nullptr) *waitConfig = reinterpret_cast<PFN_KVWAITCONFIG>(wait);
  if (asChain) {
    GDDINITIN in{sizeof(GDDINITIN), &OwnDriverEntry};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    rc = reinterpret_cast<PFNHWENTRY>(hwEntry)(kFilterGid, GHI_CMD_INIT, &in, &out);
    if (rc != RC_SUCCESS) {
      Complain("the filter module %s refused GHI_CMD_INIT: rc=%lu", name,
               static_cast<unsigned long>(rc));
      return nullptr;
    }
  }
  const ULONG *counters = reinterpret_cast<PFN_KVGETCOUNTERS>(getCounters)();
  if (counters == nullptr) Complain("the filter module %s hands out no counter block", name);
  return counters;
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

const char *Plural(std::size_t count) { return count == 1 ? "" : "s"; }

// --reset: each CRTC's kept original where one is known, else identity; nothing is kept
// afterwards.
int Reset(GammaDisplay &display, KeptRamps &kept, const std::vector<std::string> &outputs) {
  std::size_t crtcs = 0, originals = 0;
  for (const kv::platform::CrtcGamma &found : display.Crtcs()) {
    if (!kv::tools::DrivesOneOf(found, outputs) || found.gammaSize == 0) continue;
    const kv::platform::GammaRamp *original = kept.Original(found.crtc, found.gammaSize);
    if (!display.WriteRamp(found.crtc, original != nullptr ? *original
                                                           : kv::tools::IdentityRamp(found.gammaSize)))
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
  if (kept.empty()) kept.Remove();
  else kept.Save();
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
  std::printf("kvgamma: following %s on %zu CRTC%s\n", kv::kFilterModuleName, crtcs,
              Plural(crtcs));
  std::fflush(stdout);
  kv::platform::NotifyServiceReady();

  enum { kDisplay, kSignals, kConfig };
  pollfd fds[3] = {{display.fd(), POLLIN, 0}, {signals, POLLIN, 0}, {configWake.fd(), POLLIN, 0}};
  Clock::time_point nextRescan = Clock::now() + kRescanEvery;
  for (;;) {
    const auto untilRescan = std::chrono::ceil<std::chrono::milliseconds>(nextRescan - Clock::now());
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

// The ending signals, waiting in a signalfd; -1 after saying why they cannot.
int TakeEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0 || ::sigprocmask(SIG_BLOCK, &ending, nullptr) != 0) {
    Complain("cannot take the ending signals: %s", std::strerror(errno));
    return -1;
  }
  return signals;
}

// ---- Wayland: the outputs of a wlroots-based compositor ----

// The compositor's name as WAYLAND_DISPLAY gives it, wayland-0 when unset.
std::string WaylandDisplay() {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

std::string WaylandName() { return kv::tools::ShownOnTerminal(WaylandDisplay()); }

// Why a compositor named relative to XDG_RUNTIME_DIR cannot be reached, when that is why.
const char *RuntimeDirUnset() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  return WaylandDisplay().starts_with('/') || (runtime != nullptr && *runtime != '\0')
             ? ""
             : " (XDG_RUNTIME_DIR is not set)";
}

// Whether a Wayland session is to be tried at all: WAYLAND_DISPLAY (or a socket handed
// over in WAYLAND_SOCKET) is set, or wayland-0 is a socket in XDG_RUNTIME_DIR.
bool WaylandSessionAround() {
  for (const char *variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    if (const char *value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status{};
  return ::stat((std::string(runtime) + "/wayland-0").c_str(), &status) == 0 &&
         S_ISSOCK(status.st_mode);
}

// One line for each output whose gamma the compositor refused or took back; true when
// there was any.
bool ReportRefusals(WaylandGamma &compositor) {
  const std::vector<WaylandGamma::Refusal> refusals = compositor.TakeRefusals();
  for (const WaylandGamma::Refusal &refusal : refusals) {
    const std::string output = kv::tools::ShownOnTerminal(refusal.output);
    if (refusal.hadGamma)
      Complain("the Wayland display %s took back the gamma of output %s (another program "
               "took it over); left as it is",
               WaylandName().c_str(), output.c_str());
    else
      Complain("the Wayland display %s refused the gamma of output %s (the output has none, "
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
  const bool refusalsSaid = ReportRefusals(compositor);
  outputs = follower.Rescan().crtcs;
  if (outputs > 0 || compositor.waiting() > 0) return true;
  if (!first && compositor.refused() == 0) return true;  // all unplugged: wait for one
  if (!refusalsSaid)
    Complain("the Wayland display %s has no output with a gamma ramp", WaylandName().c_str());
  return false;
}

// Sleeps until the compositor, the filter (when `counters` are followed) or a signal says
// something; the ramps head for the warmth the follower has, or for the counters'.
int ServeWayland(WaylandGamma &compositor, GammaFollower &follower, int signals,
                 const ULONG *counters, kv::tools::ConfigWake *configWake) {
  enum { kDisplay, kSignals, kConfig };
  pollfd fds[3] = {{compositor.fd(), POLLIN, 0},
                   {signals, POLLIN, 0},
                   {configWake != nullptr ? configWake->fd() : -1, POLLIN, 0}};
  for (;;) {
    // Idle, nothing but an event wakes it: the compositor announces every output.
    const int ready = ::poll(fds, 3, follower.fading() ? kFadeTickMs : -1);
    if (ready < 0 && errno != EINTR) {
      Complain("poll failed: %s", std::strerror(errno));
      compositor.Release();
      return kExitSystem;
    }
    if (ready > 0 && (fds[kSignals].revents & POLLIN) != 0) {
      compositor.Release();  // the compositor puts each output's own ramp back
      return kExitOk;
    }
    if (ready > 0 && configWake != nullptr && (fds[kConfig].revents & POLLIN) != 0)
      configWake->Drain();
    const bool changed = compositor.TakeChanges(ready > 0 && fds[kDisplay].revents != 0);
    if (compositor.lost()) {
      Complain("lost the connection to the Wayland display %s", WaylandName().c_str());
      return kExitDisplay;
    }
    std::size_t outputs = 0;
    if (changed && !TakeUpOutputs(compositor, follower, false, outputs)) return kExitNoGamma;
    if (counters != nullptr) follower.FollowCounters(counters, Clock::now());
    else follower.Step(Clock::now());
  }
}

// Everything kvgamma does, on the compositor's outputs. Wayland differs from X in what it
// keeps: the ramps cannot be read, so each output's original is identity and nothing is
// kept in files; a ramp lasts while kvgamma runs, so --once stays until a signal.
int RunWayland(WaylandGamma &compositor, const KvgammaOptions &options) {
  if (compositor.state() == WaylandGamma::State::kNoDisplay) {
    Complain("cannot reach the Wayland display %s%s", WaylandName().c_str(), RuntimeDirUnset());
    return kExitDisplay;
  }
  if (compositor.state() == WaylandGamma::State::kNoGammaControl) {
    Complain("the Wayland display %s offers no gamma control (zwlr_gamma_control_manager_v1): "
             "only wlroots-based compositors let kvgamma set the gamma; GNOME and KDE keep it "
             "to themselves and have a night light of their own",
             WaylandName().c_str());
    return kExitNoGamma;
  }
  int signals = -1;
  if (options.mode != KvgammaOptions::Mode::kReset && (signals = TakeEndingSignals()) < 0)
    return kExitSystem;
  // One kvgamma per compositor.
  kv::platform::NamedLock instanceLock;
  if (const std::uint32_t rc =
          instanceLock.Create(kv::tools::DisplayInstanceName("wayland", WaylandDisplay()));
      rc != 0) {
    if (rc == kv::platform::kErrorDuplicateName) {
      std::printf("kvgamma: already running for the Wayland display %s; left to it\n",
                  WaylandName().c_str());
      kv::platform::NotifyServiceReady();
      return kExitOk;
    }
    Complain("%s", instanceLock.problem().c_str());
    return kExitSystem;
  }
  const std::vector<std::string> names = compositor.OutputNames();
  for (const std::string &name : options.outputs)
    if (std::find(names.begin(), names.end(), name) == names.end())
      Complain("the Wayland display %s has no output '%s'", WaylandName().c_str(),
               kv::tools::ShownOnTerminal(name).c_str());
  if (options.mode == KvgammaOptions::Mode::kReset) {
    std::printf("kvgamma: nothing to reset on the Wayland display %s: the compositor puts back "
                "an output's own ramp when the program that set it ends\n",
                WaylandName().c_str());
    return kExitOk;
  }

  compositor.Claim(options.outputs);
  const bool once = options.mode == KvgammaOptions::Mode::kOnce;
  GammaFollower follower(compositor, GammaFollower::Originals::kIdentity,
                         once ? Clock::duration::zero() : Clock::duration(options.fade), nullptr,
                         options.outputs);
  PFN_KVWAITCONFIG waitConfig = nullptr;
  const ULONG *counters = BindFilter(!once, once ? nullptr : &waitConfig);
  if (counters == nullptr) return kExitFilter;
  kv::tools::ConfigWake configWake;
  if (!once && !configWake.Start(waitConfig)) {
    Complain("cannot wait for changes of night mode: %s", std::strerror(errno));
    return kExitSystem;
  }
  const kv::tools::Warmth warmth = kv::tools::WarmthOfCounters(counters);
  follower.Follow(warmth, Clock::now());
  std::size_t outputs = 0;
  if (compositor.lost()) {
    Complain("lost the connection to the Wayland display %s", WaylandName().c_str());
    return kExitDisplay;
  }
  if (!TakeUpOutputs(compositor, follower, true, outputs)) return kExitNoGamma;
  if (once) {
    if (warmth == kv::tools::Warmth{}) {
      std::printf("kvgamma: night mode off: identity ramps on %zu output%s\n", outputs,
                  Plural(outputs));
      return kExitOk;
    }
    std::printf("kvgamma: night mode applied on %zu output%s; kept until kvgamma is ended\n",
                outputs, Plural(outputs));
    std::fflush(stdout);
    return ServeWayland(compositor, follower, signals, nullptr, nullptr);
  }
  std::printf("kvgamma: following %s on %zu output%s\n", kv::kFilterModuleName, outputs,
              Plural(outputs));
  std::fflush(stdout);
  kv::platform::NotifyServiceReady();
  return ServeWayland(compositor, follower, signals, counters, &configWake);
}

}  // namespace

int main(int argc, char **argv) {
  // 1. Arguments.
  KvgammaOptions options;
  if (const std::string error = kv::tools::ParseKvgammaOptions(argc, argv, options);
      !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitUsage;
  }
  if (options.mode == KvgammaOptions::Mode::kHelp) {
    std::printf("%s\n%s\n", kv::tools::kKvgammaUsage, kv::tools::kKvgammaBackendUsage);
    return kExitOk;
  }
  // 2. A server that goes away mid-write must not end kvgamma with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  //    A Wayland compositor when one answers (or is asked for), else the X display.
  using Backend = KvgammaOptions::Backend;
  if (options.backend == Backend::kWayland ||
      (options.backend == Backend::kAuto && WaylandSessionAround())) {
    WaylandGamma compositor;
    const char *x = std::getenv("DISPLAY");
    const bool xToTry = x != nullptr && *x != '\0';
    if (options.backend == Backend::kWayland ||
        compositor.state() != WaylandGamma::State::kNoDisplay)
      return RunWayland(compositor, options);
    if (!xToTry) {
      Complain("cannot reach the Wayland display %s%s, and DISPLAY is not set",
               WaylandName().c_str(), RuntimeDirUnset());
      return kExitDisplay;
    }
  }
  //    On X, the ending signals wait in a signalfd from the start, so that one arriving
  //    while kvgamma starts still puts the originals back.
  int signals = -1;
  if (options.mode == KvgammaOptions::Mode::kResident && (signals = TakeEndingSignals()) < 0)
    return kExitSystem;
  // 3. The display, with RandR.
  GammaDisplay display;
  if (display.state() == GammaDisplay::State::kNoDisplay) {
    Complain("cannot reach the X display %s", DisplayName().c_str());
    return kExitDisplay;
  }
  if (display.state() == GammaDisplay::State::kNoRandr) {
    Complain("the X display %s has no RandR 1.2, so no gamma ramps", DisplayName().c_str());
    return kExitNoGamma;
  }
  // 4. One kvgamma per display; then what the ones before it kept.
  const std::string instance = kv::tools::DisplayInstanceName("x11", std::getenv("DISPLAY"));
  kv::platform::NamedLock instanceLock;
  if (const std::uint32_t rc = instanceLock.Create(instance); rc != 0) {
    if (rc == kv::platform::kErrorDuplicateName) {
      std::printf("kvgamma: already running for the X display %s; left to it\n",
                  DisplayName().c_str());
      // As a service, started and done: the display is served.
      kv::platform::NotifyServiceReady();
      return kExitOk;
    }
    Complain("%s", instanceLock.problem().c_str());
    return kExitSystem;
  }
  KeptRamps kept(instance + ".ramps");
  kept.Load();
  if (!kept.problem().empty()) Complain("%s", kept.problem().c_str());
  if (!options.outputs.empty()) ReportUnknownOutputs(display, options.outputs);
  // 5. Ending at once, or following.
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
