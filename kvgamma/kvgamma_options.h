// kvgamma's command line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kv::kvgamma {

inline constexpr char kKvgammaUsage[] =
    "usage: kvgamma [--fade SECONDS] | --once | --reset [--output NAME[,NAME...]]";
// --help adds the choice of display, which the usage line of an error leaves out.
inline constexpr char kKvgammaBackendUsage[] =
    "       --backend x11|wayland|gnome|kde\n"
    "                               the X display's RandR CRTCs, a wlroots compositor's\n"
    "                               outputs, GNOME's CRTCs through mutter's DisplayConfig, or\n"
    "                               KDE Plasma's Night Color (default: Wayland when a\n"
    "                               compositor answers, GNOME's or KDE's when it offers no\n"
    "                               gamma control)";
inline constexpr double kMaxFadeSeconds = 3600;

struct KvgammaOptions {
  enum class Mode {
    kResident,  // follow night mode until a signal ends it
    kOnce,      // apply night mode as it is now, and end
    kReset,     // identity ramps everywhere, and end
    kHelp,
  };
  enum class Backend {
    kAuto,     // the Wayland compositor when one answers, else the X display
    kX11,      // the X display of DISPLAY, through RandR
    kWayland,  // the compositor of WAYLAND_DISPLAY, through its gamma control protocol
    kGnome,    // GNOME's CRTCs, through mutter's DisplayConfig on the session bus
    kKde,      // KDE Plasma's Night Color, through kwinrc and KWin
  };
  Mode mode = Mode::kResident;
  Backend backend = Backend::kAuto;
  std::chrono::milliseconds fade{0};
  std::vector<std::string> outputs;  // the outputs that follow; empty: every one
};

// Text from outside (an argument, DISPLAY) as kvgamma shows it back on a terminal: its
// first 64 bytes, escaped as every program here escapes outside text.
std::string ShownOnTerminal(std::string_view text);

// Empty when the arguments are good, else the one-line message for stderr.
std::string ParseKvgammaOptions(int argc, const char *const *argv, KvgammaOptions &options);

}  // namespace kv::kvgamma
