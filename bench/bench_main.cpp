// Runs the benchmarks and ends with each comparison: how the benchmark's median time
// stands to its baseline's, measured in the same run, against its goal.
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
      if (single || run.aggregate_name == "median")
        medianTime_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %12s %7s %6s\n", "comparison", "time", "baseline", "ratio", "goal");
    for (const kv::bench::Comparison &c : kv::bench::Comparisons()) {
      const auto time = medianTime_.find(c.benchmark);
      const auto base = medianTime_.find(c.baseline);
      if (time == medianTime_.end() || base == medianTime_.end()) continue;
      const double ratio = base->second / time->second;
      std::printf("%-28s %12.0f %12.0f %7.2f ", c.benchmark.c_str(), time->second, base->second,
                  ratio);
      if (c.goal > 0)
        std::printf("%6.2f %s\n", c.goal, ratio >= c.goal ? "" : "BELOW GOAL");
      else
        std::printf("%6s\n", "-");
    }
  }

 private:
  std::map<std::string, double> medianTime_;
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
