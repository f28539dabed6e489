// Pixel kernels: converting one run of source pixels into the staging copy. One small
// interface, a plain reference implementation that defines every result (the tables, and
// WarmPixel's arithmetic for 16-bit pixels), and vector versions chosen once from what
// the processor offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kv_types.h"
#include "filter/pixel_warming.h"

namespace kv {

inline constexpr std::size_t kChannelValues = 256;

// One blit's own copy of the three channel tables.
struct ChannelTables {
  std::uint8_t red[kChannelValues], green[kChannelValues], blue[kChannelValues];
};

enum class RunFormat {
  kBgrx32,  // 32-bit words: blue, green, red bytes, top byte carried along
  kBgr24,   // three bytes: blue, green, red
  kRgb565,  // 16-bit, scaled as WarmPixel does
  kRgb555,  // 16-bit 1-5-5-5, top bit carried along
};

// How a vector kernel may produce the result.
enum class RunArithmetic {
  kReference,  // only as the reference does: look each channel up (or WarmPixel it)
  kForward,    // each channel c becomes floor(c * pct / 100)
  kInverse,    // each channel c becomes min(255, ceil(100 * c / pct))
};

// Bytes of the per-lane constants below: whole 24- and 32-bit pixels (the constants
// repeat every 12 bytes) and whole 16-, 32- and 64-byte vectors. A kernel converts blocks
// of whole pixels and whole vectors of up to this many bytes, each from a pixel boundary.
inline constexpr std::size_t kPatternBytes = 192;
inline constexpr std::size_t kPatternLanes = kPatternBytes / 2;

// One constant for the low and one for the high byte of each 16-bit lane of a block.
struct LaneConstants {
  alignas(64) std::uint16_t low[kPatternLanes];
  alignas(64) std::uint16_t high[kPatternLanes];
};

// Everything the kernels need for the runs of one blit, prepared once per blit.
struct RunConversion {
  RunFormat format;
  RunArithmetic arithmetic;
  // 24 and 32 bits: the snapshot that defines every converted byte.
  ChannelTables tables;
  // 16 bits: the percentages every pixel is scaled by.
  Percentages percent;
  // For each byte c, with mulhi(a, b) = (a * b) >> 16 on 16-bit values:
  //   forward: mulhi(2c, multiplier);
  //   inverse: mulhi(c * weight + offset, multiplier), saturated to 255.
  // A weight is held where a byte-pair multiply (pmaddubsw) reads it: a low lane's in its
  // low byte, a high lane's in its high byte. The top byte of a 32-bit pixel takes the
  // constants of 100 %.
  LaneConstants multiplier, offset, weight;
  // 16 bits: the forward multipliers of red, green and blue.
  std::uint16_t redMultiplier, greenMultiplier, blueMultiplier;
};

// Prepares the runs of a 24- or 32-bit source: takes the snapshot of the three tables
// (one relaxed load per entry, as another process may be rebuilding them) and allows
// arithmetic only when each table is exactly the forward, or each exactly the inverse,
// table of a percentage.
void PrepareTableRuns(RunConversion &run, ULONG bpp, const std::uint8_t *red,
                      const std::uint8_t *green, const std::uint8_t *blue);

// Prepares the runs of a 16-bit source, scaled by the given percentages.
void PrepareWarmRuns(RunConversion &run, ULONG is555, const Percentages &pct);

// Converts `pixels` pixels from src to dst; the two never overlap.
using RunKernel = void (*)(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
                           std::size_t pixels);

struct PixelKernels {
  const char *name;
  RunKernel bgrx32, bgr24, warm16;
};

const PixelKernels &ReferenceKernels();
const PixelKernels *Sse2Kernels();    // null where the build has none (not x86)
const PixelKernels *Avx2Kernels();    // likewise
const PixelKernels *Avx512Kernels();  // likewise; AVX-512 F and BW

// The kernel sets this processor runs, the reference first and the fastest last.
struct KernelList {
  const PixelKernels *sets[4];
  std::size_t count;
};
KernelList UsableKernels();

// The fastest usable set, chosen on first use.
const PixelKernels &SelectedKernels();

// Converts one run with the given kernels, by the run's format.
void ConvertRun(const PixelKernels &kernels, const RunConversion &run, const std::uint8_t *src,
                std::uint8_t *dst, std::size_t pixels);

}  // namespace kv
