// What kvgamma does on a display once its kind is chosen, the same for every kind: one
// kvgamma per display, then --reset, --once or following night mode until ended.
#pragma once

#include "kvgamma/gamma_backend.h"
#include "kvgamma/kvgamma_options.h"

namespace kv::kvgamma {

// Everything kvgamma does on this display; its exit code.
int RunKvgamma(GammaBackend &display, const KvgammaOptions &options);

}  // namespace kv::kvgamma
