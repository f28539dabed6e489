// kvgamma's one loop, for every kind of display: it sleeps until the display, night mode,
// the desktop's night lights or the end says something, a fade takes its next step, or
// the backend's rescan or its own deadline is due.
#pragma once

#include <cstddef>

#include "common/kv_types.h"
#include "kvgamma/config_wake.h"
#include "kvgamma/gamma_backend.h"
#include "kvgamma/gamma_follower.h"
#include "kvgamma/night_light_guard.h"

namespace kv::kvgamma {

// A fade takes 25 steps a second.
inline constexpr int kFadeTickMs = 40;

// After the outputs changed (or at the start, `first`): refusals said, the followed
// outputs brought up to date, outputs without gamma said once each. False, after saying
// so unless a refusal just did, when no output is left to warm: at the start, or when
// every output there has been refused; outputs merely unplugged are waited for.
bool TakeUpOutputs(GammaBackend &display, GammaFollower &follower, bool first,
                   std::size_t &outputs);

struct LoopSources {
  int endFd = -1;                         // readable: end, and put the originals back
  const ULONG *counters = nullptr;        // night mode to follow; null: hold the warmth it has
  ConfigWake *configWake = nullptr;       // readable after a change of night mode; optional
  NightLightGuard *nightLight = nullptr;  // told whether kvgamma warms, heard; optional
};

// Follows until the end comes (0), the display is lost (3), no output is left (4) or
// poll() fails (5); says why in one line unless it is the end. At the end the originals
// go back where the display keeps ramps, and the backend is released.
int FollowUntilEnded(GammaBackend &display, GammaFollower &follower, const LoopSources &sources);

}  // namespace kv::kvgamma
