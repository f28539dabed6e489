// Which kind of display kvgamma serves: the Wayland compositor when one answers (or when
// asked for), else the X display of DISPLAY. An X display that is XWayland is never
// served: its ramps never reach the screen, so the compositor behind it is taken instead,
// or kvgamma says so and ends.
#pragma once

#include <memory>
#include <variant>

#include "kvgamma/gamma_backend.h"
#include "kvgamma/kvgamma_options.h"

namespace kv::kvgamma {

// The display ready to serve, or the exit code after saying in one line why there is none.
std::variant<std::unique_ptr<GammaBackend>, int> ChooseBackend(KvgammaOptions::Backend asked);

}  // namespace kv::kvgamma
