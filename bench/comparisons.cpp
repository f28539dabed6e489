/*
 * Prints the normal console results while storing median times by benchmark name, then turns them
 * into a comparison table. Other files append to the shared list during static initialization,
 * before RunAndCompare starts the runs. The library calls ReportRuns as results arrive and
 * Finalize at the end, so a baseline may run before or after its benchmark.
 */
#include "bench/comparisons.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace kv::bench {
namespace {

class ComparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // The median when repeated, else the one run.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && run.aggregate_name != "median") continue;
      // The function name leaves out suffixes such as /manual_time, so it matches the names in the
      // list; runs differing only in arguments share one entry, the last one winning.
      const std::string name = run.run_name.function_name;
      // The multiplier is units per second: 2 ms gives 2 * 1e9 / 1e3 = 2,000,000 ns.
      medianNs_[name] =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto versus = run.counters.find(kVersusMemcpy);
      if (versus != run.counters.end()) versusMemcpy_[name] = versus->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (Comparisons().empty()) return;
    std::printf("\n%-36s %14s %12s %10s\n", "comparison", "time (ns)", "measured", "goal");
    for (const Comparison &c : Comparisons()) {
      const auto time = medianNs_.find(c.benchmark);
      if (time == medianNs_.end()) continue;
      double value = 0;
      if (c.baseline.empty()) {
        const auto versus = versusMemcpy_.find(c.benchmark);
        if (versus == versusMemcpy_.end()) continue;
        value = versus->second;
      } else {
        const auto base = medianNs_.find(c.baseline);
        if (base == medianNs_.end()) continue;
        value = c.measure == Measure::kSpeed ? base->second / time->second
                                             : time->second - base->second;
      }
      const bool speed = c.measure == Measure::kSpeed;
      std::printf("%-36s %14.1f %9.2f %s ", c.benchmark.c_str(), time->second, value,
                  speed ? " x" : "ns");
      // Zero means no goal for a speed only; for extra time it is a real limit.
      if (speed && c.goal <= 0) {
        std::printf("%10s\n", "-");
        continue;
      }
      const bool met = speed ? value >= c.goal : value <= c.goal;
      std::printf("%s%6.2f %s %s\n", speed ? ">=" : "<=", c.goal, speed ? " x" : "ns",
                  met ? "" : "BELOW GOAL");
    }
  }

 private:
  std::map<std::string, double> medianNs_, versusMemcpy_;
};

}  // namespace

std::vector<Comparison> &Comparisons() {
  // Local, so that it exists whichever file's static initializer pushes first.
  static std::vector<Comparison> comparisons;
  return comparisons;
}

int RunAndCompare(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ComparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kv::bench
