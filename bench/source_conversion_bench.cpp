// Whole bitmaps converted through the chain entry, memory to screen and screen to memory,
// each against memcpy of the same bytes. The bitmaps and memcpy's buffers start on a
// page: glibc's memcpy can run many times slower when source and destination lie a few
// bytes apart modulo 4096, which heap buffers may do, and a baseline that falls into that
// says nothing. One more benchmark times memcpy at that worst placement beside the
// page-aligned one, to show what it would have cost.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filter/chain_entry.h"
#include "filter/colour_tables.h"
#include "filter/pixel_kernels.h"
#include "filter/shared_state.h"
#include "tests/support/source_copy.h"

namespace kv::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Size {
  ULONG width, height;
};

constexpr Size kFrame{1920, 1080};
constexpr Size kInCache{256, 256};  // source, copy and staging together fit the L2 cache

struct Direction {
  const char *name;
  bool readBack;
  ULONG bpp;
  double frameGoal, inCacheGoal;  // least speed wanted, as a share of memcpy's
};

constexpr Direction kDirections[] = {
    {"forward", false, 32, 0.8, 0.95}, {"forward", false, 24, 0.5, 0.95},
    {"forward", false, 16, 0.5, 0.5},  {"readback", true, 32, 0.9, 0.9},
    {"readback", true, 24, 0.9, 0.9},
};

inline constexpr std::size_t kPage = 4096;

// Bytes from the start of a page, on whole pages.
class PageBuffer {
 public:
  explicit PageBuffer(std::size_t bytes)
      : size_(bytes),
        data_(static_cast<std::uint8_t *>(
            std::aligned_alloc(kPage, (bytes + 2 * kPage - 1) / kPage * kPage))) {
    if (data_ == nullptr) throw std::bad_alloc();
    std::memset(data_.get(), 0, size_);
  }
  std::uint8_t *data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t *p) const { std::free(p); }
  };
  std::size_t size_;
  std::unique_ptr<std::uint8_t, Free> data_;
};

void FillVaried(PageBuffer &buffer) {
  for (std::size_t i = 0; i < buffer.size(); ++i)
    buffer.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
}

std::size_t BytesOf(ULONG bpp, Size size) {
  return std::size_t{size.width} * bpp / 8 * size.height;
}

std::string Name(const char *what, ULONG bpp, Size size) {
  return std::string(what) + "/" + std::to_string(bpp) + "bpp/" + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

template <typename Work>
Clock::duration Timed(Work work) {
  const Clock::time_point start = Clock::now();
  work();
  benchmark::ClobberMemory();
  return Clock::now() - start;
}

// Times a and b alternately, each first in turn so that both see the same machine; the
// benchmark's time is b's, and `counter` is a's time over b's.
template <typename A, typename B>
void SideBySide(benchmark::State &state, const char *counter, A a, B b) {
  Clock::duration aTime{}, bTime{};
  bool aFirst = true;
  for (auto _ : state) {
    Clock::duration thisB{};
    if (aFirst) {
      aTime += Timed(a);
      thisB = Timed(b);
    } else {
      thisB = Timed(b);
      aTime += Timed(a);
    }
    aFirst = !aFirst;
    bTime += thisB;
    state.SetIterationTime(std::chrono::duration<double>(thisB).count());
  }
  state.counters["memcpy_ns"] = benchmark::Counter(
      std::chrono::duration<double, std::nano>(aTime).count(), benchmark::Counter::kAvgIterations);
  state.counters[counter] =
      std::chrono::duration<double>(aTime) / std::chrono::duration<double>(bTime);
}

// One blit of a whole bitmap, memory to a 32-bit screen or the screen into memory, beside
// a memcpy of the same bytes between two page-aligned buffers: vs_memcpy is the copies'
// time over the blits'.
void Convert(benchmark::State &state, Direction direction, Size size) {
  UseFilter(true);
  const ULONG bytesPerLine = size.width * direction.bpp / 8;
  PageBuffer pixels(BytesOf(direction.bpp, size));
  FillVaried(pixels);
  PageBuffer copy(pixels.size());
  PageBuffer otherPixels(64);
  BMAPINFO src{sizeof(BMAPINFO), direction.readBack ? 0 : BMAP_MEMORY,
               size.width,       size.height,
               direction.bpp,    bytesPerLine,
               pixels.data()};
  BMAPINFO dst{sizeof(BMAPINFO),  direction.readBack ? BMAP_MEMORY : 0, 4, 4, 32, 16,
               otherPixels.data()};
  POINTL origin{0, 0};
  BLTRECT rect{0, 0, size.width, size.height};
  BITBLTINFO blit{};
  SideBySide(
      state, kVersusMemcpy, [&] { std::memcpy(copy.data(), pixels.data(), pixels.size()); },
      [&] {
        blit = kv::test::SourceCopy(src, dst, origin, rect);
        HWEntry(kDrawingGid, GHI_CMD_BITBLT, &blit, nullptr);
      });
  if (blit.pSrcBmapInfo != &Staging().stagingBitmap) state.SkipWithError("not converted");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}

// The worst placement: memcpy from a page-aligned source into a destination 16 bytes past
// a page boundary, beside the same copy between page-aligned buffers. vs_memcpy is the
// aligned copy's time over this one's.
void MemcpyWorstPlacement(benchmark::State &state, Size size) {
  const std::size_t bytes = BytesOf(32, size);
  PageBuffer source(bytes), aligned(bytes), shifted(bytes + 16);
  FillVaried(source);
  SideBySide(
      state, kVersusMemcpy, [&] { std::memcpy(aligned.data(), source.data(), bytes); },
      [&] { std::memcpy(shifted.data() + 16, source.data(), bytes); });
  state.SetLabel("worst placement: destination 16 bytes past the source, modulo 4096");
}

// One kernel set alone, straight on a run of a whole in-cache bitmap at 100 / 85 / 65,
// beside memcpy: how close each instruction set comes, whichever the chain would choose.
void KernelSet(benchmark::State &state, const PixelKernels *kernels, Direction direction) {
  const Percentages pct{100, 85, 65};
  std::uint8_t tables[3][kChannelValues];
  const ULONG channelPct[3] = {pct.red, pct.green, pct.blue};
  for (std::size_t k = 0; k < 3; ++k)
    for (ULONG i = 0; i < kChannelValues; ++i)
      tables[k][i] = direction.readBack ? InverseTableEntry(i, channelPct[k])
                                        : ForwardTableEntry(i, channelPct[k]);
  RunConversion run;
  if (direction.bpp == 16)
    PrepareWarmRuns(run, 0, pct);
  else
    PrepareTableRuns(run, direction.bpp, tables[0], tables[1], tables[2]);
  const std::size_t pixels = std::size_t{kInCache.width} * kInCache.height;
  PageBuffer source(BytesOf(direction.bpp, kInCache)), copy(source.size()), out(source.size());
  FillVaried(source);
  SideBySide(
      state, kVersusMemcpy, [&] { std::memcpy(copy.data(), source.data(), source.size()); },
      [&] { ConvertRun(*kernels, run, source.data(), out.data(), pixels); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

#if defined(__x86_64__) || defined(__i386__)
// The ceiling of any conversion that writes with vector stores: the same bytes copied 64
// at a time, with nothing converted. glibc's memcpy copies through `rep movsb`, which can
// write a line without first reading it; a vector store cannot.
[[gnu::target("avx512f")]] void VectorCopy(const std::uint8_t *src, std::uint8_t *dst,
                                           std::size_t bytes) {
  for (std::size_t at = 0; at + 64 <= bytes; at += 64)
    _mm512_storeu_si512(dst + at, _mm512_loadu_si512(src + at));
}

void VectorCopyInCache(benchmark::State &state) {
  const std::size_t bytes = BytesOf(32, kInCache);
  PageBuffer source(bytes), copy(bytes), out(bytes);
  FillVaried(source);
  SideBySide(
      state, kVersusMemcpy, [&] { std::memcpy(copy.data(), source.data(), bytes); },
      [&] { VectorCopy(source.data(), out.data(), bytes); });
}
#endif

const bool kRegistered = [] {
  for (const Size size : {kFrame, kInCache}) {
    for (const Direction &direction : kDirections) {
      const std::string name = Name(direction.name, direction.bpp, size);
      benchmark::RegisterBenchmark(name.c_str(), Convert, direction, size)->UseManualTime();
      Comparisons().push_back(
          {name, "", size.width == kInCache.width ? direction.inCacheGoal : direction.frameGoal});
    }
  }
  const KernelList sets = UsableKernels();
  for (std::size_t i = 1; i < sets.count; ++i) {
    for (const Direction &direction : kDirections) {
      const std::string name =
          Name((std::string("kernel-") + sets.sets[i]->name + "/" + direction.name).c_str(),
               direction.bpp, kInCache);
      benchmark::RegisterBenchmark(name.c_str(), KernelSet, sets.sets[i], direction)
          ->UseManualTime();
      Comparisons().push_back({name, "", 0});
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f")) {
    const std::string copy = Name("avx512-copy-no-conversion", 32, kInCache);
    benchmark::RegisterBenchmark(copy.c_str(), VectorCopyInCache)->UseManualTime();
    Comparisons().push_back({copy, "", 0});
  }
#endif
  const std::string worst = Name("memcpy-worst-placement", 32, kInCache);
  benchmark::RegisterBenchmark(worst.c_str(), MemcpyWorstPlacement, kInCache)->UseManualTime();
  Comparisons().push_back({worst, "", 0});
  return true;
}();

}  // namespace
}  // namespace kv::bench
