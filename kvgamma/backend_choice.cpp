/*
 * Picks the one display backend to serve, or prints why there is none and returns an exit code. A
 * request for GNOME or KDE is settled by that desktop alone. Otherwise a Wayland compositor is
 * tried first when asked for or when an automatic choice finds a session, then X with RandR, and
 * the compositor again if X turns out to be XWayland. Each backend is built, asked for its state
 * and handed to the caller if it can serve; a rejected one is destroyed on the way out.
 */
#include "kvgamma/backend_choice.h"

#include <cstdlib>

#include "kvgamma/kde_backend.h"
#include "kvgamma/kvgamma_support.h"
#include "kvgamma/mutter_backend.h"
#include "kvgamma/randr_backend.h"
#include "kvgamma/wlr_backend.h"

namespace kv::kvgamma {
namespace {

using Backend = KvgammaOptions::Backend;
using Choice = std::variant<std::unique_ptr<GammaBackend>, int>;

// An empty DISPLAY counts as unset.
bool XDisplaySet() {
  const char *display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// GNOME's display configuration, ready; or the exit code after saying why not.
Choice Gnome(std::unique_ptr<MutterBackend> gnome) {
  switch (gnome->state()) {
    case desktop::MutterDisplayConfig::State::kNoBus:
      Complain("cannot reach the session bus (DBUS_SESSION_BUS_ADDRESS) for %s",
               gnome->shownName().c_str());
      return kExitDisplay;
    case desktop::MutterDisplayConfig::State::kNoDisplayConfig:
      Complain("nobody serves %s (org.gnome.Mutter.DisplayConfig) on the session bus",
               gnome->shownName().c_str());
      return kExitNoGamma;
    default:
      return std::unique_ptr<GammaBackend>(std::move(gnome));
  }
}

// The compositor, ready; or the exit code after saying why not. A compositor without the
// wlroots protocol may be GNOME's, whose display configuration then serves when `gnomeToo`.
Choice Wayland(std::unique_ptr<WlrBackend> compositor, bool gnomeToo) {
  switch (compositor->state()) {
    case desktop::WlrGammaControl::State::kNoDisplay:
      Complain("cannot reach the Wayland display %s%s", WaylandName().c_str(), RuntimeDirUnset());
      return kExitDisplay;
    case desktop::WlrGammaControl::State::kNoGammaControl:
      // False when the user asked for Wayland itself, so that request is never answered with a
      // desktop's own backend.
      if (gnomeToo) {
        auto gnome = std::make_unique<MutterBackend>();
        // Failures of GNOME and KDE stay silent here, because the message below speaks for both.
        // Calling Gnome() instead would print its own complaint and end before KDE is tried.
        if (gnome->state() == desktop::MutterDisplayConfig::State::kConnected)
          return std::unique_ptr<GammaBackend>(std::move(gnome));
        auto kde = std::make_unique<KdeBackend>();
        if (kde->present()) return std::unique_ptr<GammaBackend>(std::move(kde));
      }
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
  if (asked == Backend::kGnome) return Gnome(std::make_unique<MutterBackend>());
  if (asked == Backend::kKde) {
    auto kde = std::make_unique<KdeBackend>();
    if (kde->present()) return std::unique_ptr<GammaBackend>(std::move(kde));
    Complain("nobody serves %s (org.kde.KWin) on the session bus", kde->shownName().c_str());
    return kExitNoGamma;
  }
  // 1. A Wayland compositor when one answers (or is asked for).
  bool waylandTried = false;
  if (asked == Backend::kWayland || (asked == Backend::kAuto && WaylandSessionAround())) {
    auto compositor = std::make_unique<WlrBackend>();
    waylandTried = true;
    // A request for Wayland ends here whatever the state, so the user hears why it failed. An
    // automatic choice moves on to X only when the compositor cannot be reached; one that answers
    // without gamma control goes to Wayland(), which tries GNOME and KDE, and never to X.
    if (asked == Backend::kWayland ||
        compositor->state() != desktop::WlrGammaControl::State::kNoDisplay)
      return Wayland(std::move(compositor), asked == Backend::kAuto);
    // With no DISPLAY there is nothing to fall back on, so one line names both causes.
    if (!XDisplaySet()) {
      Complain("cannot reach the Wayland display %s%s, and DISPLAY is not set",
               WaylandName().c_str(), RuntimeDirUnset());
      return kExitDisplay;
    }
  }
  // 2. Else the X display, with RandR.
  auto x = std::make_unique<RandrBackend>();
  // Both failure states are ruled out before xwayland() is asked.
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
    // An automatic choice that saw a session has already failed to reach its compositor in step 1,
    // and waylandTried keeps it from trying again. This mainly serves a choice that went straight
    // to X.
    auto compositor = std::make_unique<WlrBackend>();
    if (compositor->state() != desktop::WlrGammaControl::State::kNoDisplay) {
      Complain("the X display %s is XWayland, which passes no gamma to the screen; serving %s",
               XDisplayName().c_str(), compositor->shownName().c_str());
      // Passing true lets GNOME or KDE serve even though neither was asked for, since XWayland
      // itself cannot.
      return Wayland(std::move(compositor), true);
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
