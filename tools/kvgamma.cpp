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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wayland_gamma.h"
#include "tools/kvgamma_options.h"
#include "tools/kvgamma_support.h"
#include "tools/kvgamma_wayland.h"
#include "tools/kvgamma_x11.h"

using kv::platform::WaylandGamma;
using kv::tools::KvgammaOptions;
using namespace kv::tools::kvgamma;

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
  // 3. A Wayland compositor when one answers (or is asked for), else the X display.
  using Backend = KvgammaOptions::Backend;
  if (options.backend == Backend::kWayland ||
      (options.backend == Backend::kAuto && WaylandSessionAround())) {
    WaylandGamma compositor;
    const char *x = std::getenv("DISPLAY");
    const bool xToTry = x != nullptr && *x != '\0';
    if (options.backend == Backend::kWayland ||
        compositor.state() != WaylandGamma::State::kNoDisplay)
      return RunOnWayland(compositor, options);
    if (!xToTry) {
      ComplainNoDisplay();
      return kExitDisplay;
    }
  }
  return RunOnX11(options);
}
