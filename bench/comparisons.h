// Comparisons reported at the end of a benchmark run: each benchmark against a baseline
// measured in the same run, with its goal.
#pragma once

#include <string>
#include <vector>

namespace kv::bench {

// The counter in which a benchmark reports its speed as a share of memcpy's, measured
// side by side.
inline constexpr const char *kVersusMemcpy = "vs_memcpy";

enum class Measure {
  // The baseline's median time over the benchmark's, or with no baseline named, the
  // benchmark's kVersusMemcpy counter; the goal is the least wanted (0: none).
  kSpeed,
  // The benchmark's median time less the baseline's, in ns; the goal is the most wanted.
  kExtraNs,
};

struct Comparison {
  std::string benchmark, baseline;
  double goal;
  Measure measure = Measure::kSpeed;
};

std::vector<Comparison> &Comparisons();

// Runs the benchmarks the command line selects and prints the comparisons after them.
int RunAndCompare(int argc, char **argv);

}  // namespace kv::bench
