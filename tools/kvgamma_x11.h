// kvgamma on an X display: the RandR CRTCs' ramps, one kvgamma per display, the
// originals kept in the runtime directory, other programs' ramps looked for every two
// seconds.
#pragma once

#include "tools/kvgamma_options.h"

namespace kv::tools::kvgamma {

// Everything kvgamma does on the display of DISPLAY; its exit code.
int RunOnX11(const KvgammaOptions &options);

}  // namespace kv::tools::kvgamma
