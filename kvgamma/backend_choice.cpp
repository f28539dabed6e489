#include "kvgamma/backend_choice.h"

#include <cstdlib>

#include "kvgamma/kvgamma_support.h"
#include "kvgamma/randr_backend.h"
#include "kvgamma/wlr_backend.h"

namespace kv::kvgamma {
namespace {

using Backend = KvgammaOptions::Backend;
using Choice = std::variant<std::unique_ptr<GammaBackend>, int>;

bool XDisplaySet() {
  const char *display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// The compositor, ready; or the exit code after saying why not.
Choice Wayland(std::unique_ptr<WlrBackend> compositor) {
  switch (compositor->state()) {
    case desktop::WlrGammaControl::State::kNoDisplay:
      Complain("cannot reach the Wayland display %s%s", WaylandName().c_str(), RuntimeDirUnset());
      return kExitDisplay;
    case desktop::WlrGammaControl::State::kNoGammaControl:
      Complain(
          "the Wayland display %s offers no gamma control (zwlr_gamma_control_manager_v1): "
          "only wlroots-based compositors let kvgamma set the gamma; GNOME and KDE keep it "
          "to themselves and have a night light of their own",
          WaylandName().c_str());
      return kExitNoGamma;
    default:
      return std::unique_ptr<GammaBackend>(std::move(compositor));
  }
}

}  // namespace

Choice ChooseBackend(Backend asked) {
  // 1. A Wayland compositor when one answers (or is asked for).
  bool waylandTried = false;
  if (asked == Backend::kWayland || (asked == Backend::kAuto && WaylandSessionAround())) {
    auto compositor = std::make_unique<WlrBackend>();
    waylandTried = true;
    if (asked == Backend::kWayland ||
        compositor->state() != desktop::WlrGammaControl::State::kNoDisplay)
      return Wayland(std::move(compositor));
    if (!XDisplaySet()) {
      Complain("cannot reach the Wayland display %s%s, and DISPLAY is not set",
               WaylandName().c_str(), RuntimeDirUnset());
      return kExitDisplay;
    }
  }
  // 2. Else the X display, with RandR.
  auto x = std::make_unique<RandrBackend>();
  if (x->state() == desktop::RandrGamma::State::kNoDisplay) {
    Complain("cannot reach the X display %s", XDisplayName().c_str());
    return kExitDisplay;
  }
  if (x->state() == desktop::RandrGamma::State::kNoRandr) {
    Complain("the X display %s has no RandR 1.2, so no gamma ramps", XDisplayName().c_str());
    return kExitNoGamma;
  }
  if (!x->xwayland()) return std::unique_ptr<GammaBackend>(std::move(x));
  // 3. XWayland takes every ramp and shows none: the compositor behind it, when it answers.
  if (!waylandTried && WaylandSessionAround()) {
    auto compositor = std::make_unique<WlrBackend>();
    if (compositor->state() != desktop::WlrGammaControl::State::kNoDisplay) {
      Complain("the X display %s is XWayland, which passes no gamma to the screen; serving %s",
               XDisplayName().c_str(), compositor->shownName().c_str());
      return Wayland(std::move(compositor));
    }
  }
  Complain(
      "the X display %s is XWayland, which passes no gamma to the screen: run kvgamma where "
      "the Wayland compositor's socket can be reached (WAYLAND_DISPLAY and XDG_RUNTIME_DIR "
      "set), or use the desktop's own night light",
      XDisplayName().c_str());
  return kExitNoGamma;
}

}  // namespace kv::kvgamma
