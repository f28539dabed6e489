// Runs the benchmarks and ends with each comparison: the median ratio of a benchmark to
// its baseline, measured in the same run, against its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

class ComparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // The median when repeated, else the one run.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      medianTime_[name] = run.GetAdjustedRealTime();
      const auto versus = run.counters.find(kv::bench::kVersusMemcpy);
      if (versus != run.counters.end()) versusMemcpy_[name] = versus->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %7s %6s\n", "comparison", "time", "ratio", "goal");
    for (const kv::bench::Comparison &c : kv::bench::Comparisons()) {
      const auto time = medianTime_.find(c.benchmark);
      if (time == medianTime_.end()) continue;
      double ratio = 0;
      if (c.baseline.empty()) {
        const auto versus = versusMemcpy_.find(c.benchmark);
        if (versus == versusMemcpy_.end()) continue;
        ratio = versus->second;
      } else {
        const auto base = medianTime_.find(c.baseline);
        if (base == medianTime_.end()) continue;
        ratio = base->second / time->second;
      }
      std::printf("%-28s %12.1f %7.2f ", c.benchmark.c_str(), time->second, ratio);
      if (c.goal > 0)
        std::printf("%6.2f %s\n", c.goal, ratio >= c.goal ? "" : "BELOW GOAL");
      else
        std::printf("%6s\n", "-");
    }
  }

 private:
  std::map<std::string, double> medianTime_, versusMemcpy_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ComparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
