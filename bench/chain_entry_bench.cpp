// The chain entry on the path of every command: passing a blit on with night mode off,
// and warming a line with night mode on, against calling the chained driver directly.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "filter/chain_entry.h"

namespace kv::bench {
namespace {

struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64);
  BMAPINFO info{sizeof(BMAPINFO), 0, 4, 4, 32, 16, pixels.data()};
};

struct MemoryToScreenBlit {
  Screen screen;
  BMAPINFO memory{sizeof(BMAPINFO), BMAP_MEMORY, 4, 4, 32, 16, screen.pixels.data()};
  POINTL origin{0, 0};
  BLTRECT rect{0, 0, 4, 4};
  BITBLTINFO blit{
      sizeof(BITBLTINFO), BF_SRC_USED, 1,       ROP_SRCCOPY, 0,     0, 0, 0, 0, 0, &memory,
      &screen.info,       nullptr,     &origin, nullptr,     &rect, 0, 0};
};

void DriverCalledDirectly(benchmark::State &state) {
  MemoryToScreenBlit b;
  PFNHWENTRY driver = &IdleDriver;
  for (auto _ : state) {
    benchmark::DoNotOptimize(driver);
    benchmark::DoNotOptimize(driver(kDrawingGid, GHI_CMD_BITBLT, &b.blit, nullptr));
  }
}
BENCHMARK(DriverCalledDirectly)->Name("chain/driver-direct");

void BlitPassedOnNightModeOff(benchmark::State &state) {
  UseFilter(false);
  MemoryToScreenBlit b;
  for (auto _ : state)
    benchmark::DoNotOptimize(HWEntry(kDrawingGid, GHI_CMD_BITBLT, &b.blit, nullptr));
}
BENCHMARK(BlitPassedOnNightModeOff)->Name("chain/blit-night-off");

void LineWarmedNightModeOn(benchmark::State &state) {
  UseFilter(true);
  Screen screen;
  LINEINFO line{sizeof(LINEINFO), 0, 0, 1, 0, 0, 0, &screen.info};
  for (auto _ : state) {
    // New colours each time, so that the line is warmed every time.
    line.ulFGColor = 0x00FFFFFF;
    line.ulBGColor = 0x00808080;
    benchmark::DoNotOptimize(HWEntry(kDrawingGid, GHI_CMD_LINE, &line, nullptr));
  }
  if (line.ulFGColor != 0x00FFD8A5) state.SkipWithError("line not warmed");
}
BENCHMARK(LineWarmedNightModeOn)->Name("chain/line-warmed");

const bool kRegistered = [] {
  // Passing a blit on costs at most 2 ns more than calling the driver.
  Comparisons().push_back({"chain/blit-night-off", "chain/driver-direct", 2, Measure::kExtraNs});
  Comparisons().push_back({"chain/line-warmed", "chain/driver-direct", 0});
  return true;
}();

}  // namespace
}  // namespace kv::bench
