// kvgamma: the real X display follows night mode. Every CRTC's colour lookup table (RandR
// gamma ramp) warms each channel as the filter does, whenever the filter's configuration
// changes, and gets its original back when kvgamma ends.
//
//   kvgamma [--fade SECONDS]   follows night mode until SIGINT, SIGTERM or SIGHUP
//   kvgamma --once             applies night mode as it is now, from identity ramps, and ends
//   kvgamma --reset            puts identity ramps on every CRTC (after a crash), and ends
//
// While it follows, it is a display chain of its own: the filter is initialised with
// kvgamma as its display driver, so the panel and kvcheck show the filter as active.
//
// Exit codes: 0 done, 1 the filter module cannot be loaded or initialised, 2 usage error,
// 3 no X display (or the connection was lost), 4 no RandR or no CRTC with a gamma ramp,
// 5 a system call failed.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/client_exports.h"
#include "common/gradd.h"
#include "platform/gamma_ramps.h"
#include "platform/module_loader.h"
#include "tools/gamma_follower.h"
#include "tools/kvgamma_options.h"

namespace {

using kv::platform::GammaDisplay;
using kv::tools::GammaFollower;
using kv::tools::KvgammaOptions;
using Clock = GammaFollower::Clock;

constexpr int kExitOk = 0;
constexpr int kExitFilter = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDisplay = 3;
constexpr int kExitNoGamma = 4;
constexpr int kExitSystem = 5;

// Idle, the five words are read ten times a second: a change shows within 200 ms, for
// about 3 s of CPU an hour (bench/gamma_idle_bench.cpp). A fade takes 25 steps a second.
constexpr int kIdleTickMs = 100;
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
// `asChain`, after initialising the filter as this process's display chain. Null after
// saying why not.
const ULONG *BindFilter(bool asChain) {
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
  void *getCounters = nullptr, *hwEntry = nullptr;
  if (!bind(kv::kOrdinalGetCounters, &getCounters)) return nullptr;
  if (asChain && !bind(kv::kOrdinalHWEntry, &hwEntry)) return nullptr;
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

// Follows the words until a signal comes; then every original goes back.
int Follow(GammaDisplay &display, GammaFollower &follower, const ULONG *counters, int signals) {
  // The target first, so that the first scan writes each CRTC's warm ramp at once.
  follower.Follow(kv::tools::WarmthOfCounters(counters), Clock::now());
  std::size_t crtcs = 0;
  if (!FirstScan(follower, crtcs)) return kExitNoGamma;
  std::printf("kvgamma: following %s on %zu CRTC%s\n", kv::kFilterModuleName, crtcs,
              crtcs == 1 ? "" : "s");
  std::fflush(stdout);

  pollfd fds[2] = {{display.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, follower.fading() ? kFadeTickMs : kIdleTickMs);
    if (ready < 0 && errno != EINTR) {
      Complain("poll failed: %s", std::strerror(errno));
      follower.Restore();
      return kExitSystem;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      follower.Restore();
      return kExitOk;
    }
    // Monitors that came or changed; also a connection the server closed shows here.
    const bool readable = ready > 0 && fds[0].revents != 0;
    if (display.TakeChanges(readable)) {
      for (const kv::platform::CrtcId crtc : follower.Rescan().withoutGamma)
        Complain("CRTC %lu has no gamma ramp (gamma size 0); left as it is", crtc);
    }
    if (display.lost()) {
      Complain("lost the connection to the X display %s", DisplayName().c_str());
      return kExitDisplay;
    }
    follower.FollowCounters(counters, Clock::now());
  }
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
    std::printf("%s\n", kv::tools::kKvgammaUsage);
    return kExitOk;
  }
  // 2. The ending signals wait in a signalfd from the start, so that one arriving while
  //    kvgamma starts still puts the originals back. A server that goes away mid-write
  //    must not end kvgamma with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int signals = -1;
  if (options.mode == KvgammaOptions::Mode::kResident) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    signals = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0 || ::sigprocmask(SIG_BLOCK, &ending, nullptr) != 0) {
      Complain("cannot take the ending signals: %s", std::strerror(errno));
      return kExitSystem;
    }
  }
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
  // 4. Ending at once: identity, or night mode as it is now, from identity.
  if (options.mode != KvgammaOptions::Mode::kResident) {
    const bool reset = options.mode == KvgammaOptions::Mode::kReset;
    const ULONG *counters = reset ? nullptr : BindFilter(false);
    if (!reset && counters == nullptr) return kExitFilter;
    GammaFollower follower(display, GammaFollower::Originals::kIdentity, {});
    if (!reset) follower.Follow(kv::tools::WarmthOfCounters(counters), Clock::now());
    std::size_t crtcs = 0;
    if (!FirstScan(follower, crtcs)) return kExitNoGamma;
    std::printf("kvgamma: %s on %zu CRTC%s\n", reset ? "identity ramps" : "night mode applied",
                crtcs, crtcs == 1 ? "" : "s");
    return display.lost() ? kExitDisplay : kExitOk;
  }
  // 5. The filter as this process's display chain, then follow it.
  const ULONG *counters = BindFilter(true);
  if (counters == nullptr) return kExitFilter;
  GammaFollower follower(display, GammaFollower::Originals::kAsFound, options.fade);
  return Follow(display, follower, counters, signals);
}
