// Whole bitmaps converted through the chain entry, memory to screen and screen to memory,
// each against memcpy of the same bytes.
#include <benchmark/benchmark.h>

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

void Memcpy(benchmark::State &state, std::size_t bytes) {
  const std::vector<std::uint8_t> src = VariedBytes(bytes);
  std::vector<std::uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// One blit of a whole bitmap: memory to a 32-bit screen, or the screen into memory.
void Convert(benchmark::State &state, Direction direction, Size size) {
  UseFilter(true);
  const ULONG bytesPerLine = size.width * direction.bpp / 8;
  std::vector<std::uint8_t> pixels = VariedBytes(BytesOf(direction.bpp, size));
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
  for (auto _ : state) {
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
  }
  if (blit.pSrcBmapInfo != &Staging().stagingBitmap) state.SkipWithError("not converted");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}

const bool kRegistered = [] {
  for (const Size size : kSizes) {
    for (const ULONG bpp : {32u, 24u, 16u})
      benchmark::RegisterBenchmark(Name("memcpy", bpp, size).c_str(), Memcpy, BytesOf(bpp, size));
    for (const Direction &direction : kDirections) {
      const std::string name = Name(direction.name, direction.bpp, size);
      benchmark::RegisterBenchmark(name.c_str(), Convert, direction, size);
      Comparisons().push_back({name, Name("memcpy", direction.bpp, size), direction.goal});
    }
  }
  return true;
}();

}  // namespace
}  // namespace kv::bench
