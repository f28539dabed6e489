// Runs the filter's benchmarks and ends with each comparison: the median ratio of a
// benchmark to its baseline, or its extra time, measured in the same run, against its goal.
#include "bench/comparisons.h"

int main(int argc, char **argv) { return kv::bench::RunAndCompare(argc, argv); }
