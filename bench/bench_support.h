// What the benchmarks share: a private copy of the filter's areas with a driver behind it
// that does nothing, and the comparisons reported at the end of a run.
#pragma once

#include <string>
#include <vector>

#include "common/gradd.h"

namespace kv::bench {

inline constexpr ULONG kDrawingGid = 3;

// The chained driver: answers every command at once.
ULONG IdleDriver(ULONG gid, ULONG function, void *pIn, void *pOut);

// Binds this process to its own copy of the filter's areas (made on first use), chained
// to IdleDriver, night mode on or off at 100 / 85 / 65.
void UseFilter(bool nightMode);

// The counter in which a benchmark reports its speed as a share of memcpy's, measured
// side by side.
inline constexpr const char *kVersusMemcpy = "vs_memcpy";

// A benchmark measured against a baseline: the baseline benchmark's time divided by its
// own, or with no baseline named, its kVersusMemcpy counter; and the least ratio wanted
// (0: none).
struct Comparison {
  std::string benchmark, baseline;
  double goal;
};

std::vector<Comparison> &Comparisons();

}  // namespace kv::bench
