// kvgamma under a wlroots-based Wayland compositor: the outputs' gamma through the
// gamma-control protocol. The ramps cannot be read, so each output's original is
// identity, and they last only while kvgamma runs: the compositor puts each output's own
// ramp back when it ends, so --once stays until a signal.
#pragma once

#include "platform/wayland_gamma.h"
#include "tools/kvgamma_options.h"

namespace kv::tools::kvgamma {

// Whether a Wayland session is to be tried at all: WAYLAND_DISPLAY (or a socket handed
// over in WAYLAND_SOCKET) is set, or wayland-0 is a socket in XDG_RUNTIME_DIR.
bool WaylandSessionAround();

// Says that neither the compositor nor an X display (DISPLAY unset) can be reached.
void ComplainNoDisplay();

// Everything kvgamma does on the compositor's outputs; its exit code.
int RunOnWayland(platform::WaylandGamma &compositor, const KvgammaOptions &options);

}  // namespace kv::tools::kvgamma
