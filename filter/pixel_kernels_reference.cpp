// The reference kernels: one table look-up per channel, WarmPixel's arithmetic per
// 16-bit pixel. They define the result every other kernel must give, byte for byte.
#include "filter/pixel_kernels.h"

namespace kv {
namespace {

void Bgrx32(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
            std::size_t pixels) {
  const ChannelTables &t = run.tables;
  for (std::size_t i = 0; i < pixels; ++i, src += 4, dst += 4) {
    dst[0] = t.blue[src[0]];
    dst[1] = t.green[src[1]];
    dst[2] = t.red[src[2]];
    dst[3] = src[3];
  }
}

void Bgr24(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
           std::size_t pixels) {
  const ChannelTables &t = run.tables;
  for (std::size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
    dst[0] = t.blue[src[0]];
    dst[1] = t.green[src[1]];
    dst[2] = t.red[src[2]];
  }
}

void Warm16(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
            std::size_t pixels) {
  const ULONG is555 = run.format == RunFormat::kRgb555 ? 1 : 0;
  for (std::size_t i = 0; i < pixels; ++i, src += 2, dst += 2) {
    const ULONG value = static_cast<ULONG>(src[0] | src[1] << 8);
    const ULONG warmed = ScalePixel(value, 16, is555, run.percent);
    dst[0] = static_cast<std::uint8_t>(warmed);
    dst[1] = static_cast<std::uint8_t>(warmed >> 8);
  }
}

constexpr PixelKernels kReference{"reference", &Bgrx32, &Bgr24, &Warm16};

}  // namespace

const PixelKernels &ReferenceKernels() { return kReference; }

}  // namespace kv
