// Whole bitmaps converted through the chain entry, memory to screen and screen to memory,
// each against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filter/chain_entry.h"
#include "filter/shared_state.h"

namespace kv::bench {
namespace {

struct Size {
  ULONG width, height;
};

constexpr Size kSizes[] = {{1920, 1080}, {256, 256}};

struct Direction {
  const char *name;
  bool readBack;
  ULONG bpp;
  double goal;  // least speed wanted, as a share of memcpy's
};

constexpr Direction kDirections[] = {
    {"forward", false, 32, 0.8}, {"forward", false, 24, 0.5}, {"forward", false, 16, 0.5},
    {"readback", true, 32, 0.4}, {"readback", true, 24, 0.4},
};

std::vector<std::uint8_t> VariedBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

std::size_t BytesOf(ULONG bpp, Size size) {
  return std::size_t{size.width} * bpp / 8 * size.height;
}

std::string Name(const char *what, ULONG bpp, Size size) {
  return std::string(what) + "/" + std::to_string(bpp) + "bpp/" + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

// One blit of a whole bitmap, memory to a 32-bit screen or the screen into memory, timed
// beside a memcpy of the same bytes (each first in turn), so that both see the same
// machine: the benchmark's time is the blit's, and vs_memcpy is the copies' time over the
// blits'.
void Convert(benchmark::State &state, Direction direction, Size size) {
  using Clock = std::chrono::steady_clock;
  UseFilter(true);
  const ULONG bytesPerLine = size.width * direction.bpp / 8;
  std::vector<std::uint8_t> pixels = VariedBytes(BytesOf(direction.bpp, size));
  std::vector<std::uint8_t> copy(pixels.size());
  std::vector<std::uint8_t> otherPixels(64);
  BMAPINFO src{sizeof(BMAPINFO), direction.readBack ? 0 : BMAP_MEMORY,
               size.width,       size.height,
               direction.bpp,    bytesPerLine,
               pixels.data()};
  BMAPINFO dst{sizeof(BMAPINFO),  direction.readBack ? BMAP_MEMORY : 0, 4, 4, 32, 16,
               otherPixels.data()};
  POINTL origin{0, 0};
  BLTRECT rect{0, 0, size.width, size.height};
  BITBLTINFO blit{};
  const auto timeCopy = [&] {
    const Clock::time_point start = Clock::now();
    std::memcpy(copy.data(), pixels.data(), pixels.size());
    benchmark::ClobberMemory();
    return Clock::now() - start;
  };
  const auto timeBlit = [&] {
    const Clock::time_point start = Clock::now();
    blit = {};
    blit.ulLength = sizeof(BITBLTINFO);
    blit.ulBltFlags = BF_SRC_USED;
    blit.cBlits = 1;
    blit.ulROP = ROP_SRCCOPY;
    blit.pSrcBmapInfo = &src;
    blit.pDstBmapInfo = &dst;
    blit.aptlSrcOrg = &origin;
    blit.abrDst = &rect;
    HWEntry(kDrawingGid, GHI_CMD_BITBLT, &blit, nullptr);
    benchmark::ClobberMemory();
    return Clock::now() - start;
  };
  Clock::duration copying{}, converting{};
  bool copyFirst = true;
  for (auto _ : state) {
    Clock::duration blitTime{};
    if (copyFirst) {
      copying += timeCopy();
      blitTime = timeBlit();
    } else {
      blitTime = timeBlit();
      copying += timeCopy();
    }
    copyFirst = !copyFirst;
    converting += blitTime;
    state.SetIterationTime(std::chrono::duration<double>(blitTime).count());
  }
  if (blit.pSrcBmapInfo != &Staging().stagingBitmap) state.SkipWithError("not converted");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
  state.counters["memcpy_ns"] =
      benchmark::Counter(std::chrono::duration<double, std::nano>(copying).count(),
                         benchmark::Counter::kAvgIterations);
  state.counters[kVersusMemcpy] =
      std::chrono::duration<double>(copying) / std::chrono::duration<double>(converting);
}

const bool kRegistered = [] {
  for (const Size size : kSizes) {
    for (const Direction &direction : kDirections) {
      const std::string name = Name(direction.name, direction.bpp, size);
      benchmark::RegisterBenchmark(name.c_str(), Convert, direction, size)->UseManualTime();
      Comparisons().push_back({name, "", direction.goal});
    }
  }
  return true;
}();

}  // namespace
}  // namespace kv::bench
