// What the filter's benchmarks share: a private copy of the filter's areas with a driver
// behind it that does nothing.
#pragma once

#include "bench/comparisons.h"
#include "common/gradd.h"

namespace kv::bench {

inline constexpr ULONG kDrawingGid = 3;

// The chained driver: answers every command at once.
ULONG IdleDriver(ULONG gid, ULONG function, void *pIn, void *pOut);

// Binds this process to its own copy of the filter's areas (made on first use), chained
// to IdleDriver, night mode on or off at 100 / 85 / 65.
void UseFilter(bool nightMode);

}  // namespace kv::bench
