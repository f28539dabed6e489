#include "kvscreen/ximage_convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "host/driver/pixel_format.h"

namespace kv::host {
namespace {

// The definition: the pixel's red, green and blue, each placed under its mask.
std::uint32_t ImagePixel(ULONG pixel, PixelFormat format, const ImageLayout &layout) {
  const ULONG rgb = RgbFromPixel(pixel, format);
  return static_cast<std::uint32_t>(PlaceChannel(rgb >> 16 & 0xFF, layout.redMask) |
                                    PlaceChannel(rgb >> 8 & 0xFF, layout.greenMask) |
                                    PlaceChannel(rgb & 0xFF, layout.blueMask));
}

// The image pixel of each framebuffer byte on its own, one table per byte of a pixel.
// Widening by repeating bits, narrowing by dropping bits and placing under a mask are all
// shifts and masks, so a whole pixel's image pixel is the OR of its bytes' entries. The top
// byte of a 32-bit pixel is never shown and has no table.
using ByteTables = std::array<std::array<std::uint32_t, 256>, 3>;

ByteTables MakeTables(PixelFormat format, const ImageLayout &layout) {
  ByteTables tables{};
  const int bytes = std::min(static_cast<int>(format.bpp / 8), 3);
  for (int k = 0; k < bytes; ++k)
    for (ULONG value = 0; value < 256; ++value)
      tables[static_cast<std::size_t>(k)][value] = ImagePixel(value << (8 * k), format, layout);
  return tables;
}

std::uint8_t *ImageRow(std::uint8_t *pixels, const ImageLayout &layout, ULONG y) {
  return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.bytesPerLine);
}

template <int kIn, int kOut, bool kMsbFirst>
void FillRows(const Bitmap &screen, ULONG width, ULONG height, const ImageLayout &layout,
              const ByteTables &tables, std::uint8_t *pixels) {
  for (ULONG y = 0; y < height; ++y) {
    const std::uint8_t *in = screen.row(y);
    std::uint8_t *out = ImageRow(pixels, layout, y);
    for (ULONG x = 0; x < width; ++x, in += kIn, out += kOut) {
      std::uint32_t value = tables[0][in[0]];
      if constexpr (kIn >= 2) value |= tables[1][in[1]];
      if constexpr (kIn >= 3) value |= tables[2][in[2]];
      if constexpr (!kMsbFirst && std::endian::native == std::endian::little) {
        std::memcpy(out, &value, kOut);
      } else {
        for (int i = 0; i < kOut; ++i)
          out[i] = static_cast<std::uint8_t>(value >> (8 * (kMsbFirst ? kOut - 1 - i : i)));
      }
    }
  }
}

template <int kIn>
void FillFrom(const Bitmap &screen, ULONG width, ULONG height, const ImageLayout &layout,
              std::uint8_t *pixels) {
  const ByteTables tables = MakeTables(FormatOf(screen.info()), layout);
  const bool msb = layout.msbFirst;
  switch (layout.bitsPerPixel) {
    case 16:
      return msb ? FillRows<kIn, 2, true>(screen, width, height, layout, tables, pixels)
                 : FillRows<kIn, 2, false>(screen, width, height, layout, tables, pixels);
    case 24:
      return msb ? FillRows<kIn, 3, true>(screen, width, height, layout, tables, pixels)
                 : FillRows<kIn, 3, false>(screen, width, height, layout, tables, pixels);
    default:
      return msb ? FillRows<kIn, 4, true>(screen, width, height, layout, tables, pixels)
                 : FillRows<kIn, 4, false>(screen, width, height, layout, tables, pixels);
  }
}

// The usual desktop: 0xXXRRGGBB framebuffer pixels into a little-endian 8-8-8 image of 32
// bits, where the definition comes down to dropping the top byte.
bool IsPlain32(PixelFormat format, const ImageLayout &layout) {
  return format.bpp == 32 && layout.bitsPerPixel == 32 && !layout.msbFirst &&
         std::endian::native == std::endian::little && layout.redMask == 0xFF0000 &&
         layout.greenMask == 0xFF00 && layout.blueMask == 0xFF;
}

void FillPlain32(const Bitmap &screen, ULONG width, ULONG height, const ImageLayout &layout,
                 std::uint8_t *pixels) {
  for (ULONG y = 0; y < height; ++y) {
    const std::uint8_t *in = screen.row(y);
    std::uint8_t *out = ImageRow(pixels, layout, y);
    for (ULONG x = 0; x < width; ++x) {
      std::uint32_t value;
      std::memcpy(&value, in + 4 * x, 4);
      value &= 0xFFFFFF;
      std::memcpy(out + 4 * x, &value, 4);
    }
  }
}

}  // namespace

bool CanFillImage(int bitsPerPixel) {
  return bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

void FillImage(const Bitmap &screen, const ImageLayout &layout, std::uint8_t *pixels) {
  const PixelFormat format = FormatOf(screen.info());
  if (!IsDrawableDepth(format.bpp) || !CanFillImage(layout.bitsPerPixel)) return;
  const ULONG width = std::min(layout.width, screen.width());
  const ULONG height = std::min(layout.height, screen.height());
  if (IsPlain32(format, layout)) return FillPlain32(screen, width, height, layout, pixels);
  switch (format.bpp) {
    case 8:
      return FillFrom<1>(screen, width, height, layout, pixels);
    case 16:
      return FillFrom<2>(screen, width, height, layout, pixels);
    case 24:
      return FillFrom<3>(screen, width, height, layout, pixels);
    default:
      return FillFrom<4>(screen, width, height, layout, pixels);
  }
}

}  // namespace kv::host
