// kvgamma: the real display follows night mode. The colour lookup table (gamma ramp) of
// every monitor warms each channel as the filter does, whenever the filter's configuration
// changes, and gets its original back when kvgamma ends. On X these are the RandR CRTCs'
// ramps; under a wlroots-based Wayland compositor the outputs' gamma, through the gamma
// control protocol. kvgamma takes the compositor when one answers at WAYLAND_DISPLAY (or
// wayland-0 in XDG_RUNTIME_DIR), else the X display of DISPLAY; --backend chooses. An
// X display that is XWayland is never served: its ramps never reach the screen.
//
//   kvgamma [--fade SECONDS]   follows night mode until SIGINT, SIGTERM or SIGHUP
//   kvgamma --once             applies night mode as it is now, from identity ramps, and ends
//                              (on Wayland: and stays until a signal, as the compositor
//                              drops the ramps of a program that ends)
//   kvgamma --reset            puts the kept originals (else identity) back, and ends
//   --output NAME[,NAME...]    only the CRTCs of these outputs; the others are left alone
//   --backend x11|wayland|gnome  the kind of display, instead of the one found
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
// 3 no display (or the connection was lost), 4 no RandR, XWayland or no CRTC with a gamma
// ramp (on Wayland: no gamma control, or no output left whose gamma kvgamma may set), 5 a
// system call failed.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "kvgamma/backend_choice.h"
#include "kvgamma/kvgamma_options.h"
#include "kvgamma/kvgamma_run.h"
#include "kvgamma/kvgamma_support.h"

using namespace kv::kvgamma;

int main(int argc, char **argv) {
  // 1. Arguments.
  KvgammaOptions options;
  if (const std::string error = ParseKvgammaOptions(argc, argv, options); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitUsage;
  }
  if (options.mode == KvgammaOptions::Mode::kHelp) {
    std::printf("%s\n%s\n", kKvgammaUsage, kKvgammaBackendUsage);
    return kExitOk;
  }
  // 2. A display that goes away mid-write must not end kvgamma with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // 3. The kind of display, then everything kvgamma does on it.
  auto chosen = ChooseBackend(options.backend);
  if (const int *exitCode = std::get_if<int>(&chosen)) return *exitCode;
  return RunKvgamma(*std::get<std::unique_ptr<GammaBackend>>(chosen), options);
}
