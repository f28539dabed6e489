/*
 * Packs and unpacks single pixels byte by byte, independent of the machine's byte order, and
 * converts between formats by way of 0x00RRGGBB. FormatOf describes a bitmap, ReadPixel yields its
 * raw value, and ConvertPixel joins RgbFromPixel and PixelFromRgb for WritePixel to store. Bounds
 * are not checked here.
 */
#include "host/driver/pixel_format.h"

#include <bit>

namespace kv::host {
namespace {

// The value's bits repeated down to bit 0 of `toBits`: 0 stays 0 and the largest value
// becomes the largest of `toBits` (255 for 8).
template <typename Word>
Word Widen(Word value, int bits, int toBits = 8) {
  // Places copies of the value side by side from the top down until bit 0 is covered. For 5 (101)
  // from 3 bits to 8 the shifts are 5, 2 and -1, giving 10110110, or 182.
  Word result = 0;
  for (int shift = toBits - bits; shift > -bits; shift -= bits)
    result |= shift >= 0 ? value << shift : value >> -shift;
  return result;
}

}  // namespace

PixelFormat FormatOf(const BMAPINFO &bitmap) {
  // The 555 flag counts only at 16 bpp, so a stray flag at another depth does not make two formats
  // compare unequal.
  return PixelFormat{bitmap.ulBpp, bitmap.ulBpp == 16 && (bitmap.ulType & BMAP_555) != 0};
}

bool IsDrawableDepth(ULONG bpp) { return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Shifting a 32-bit 1 by 32 is undefined, hence the separate case for full depth.
ULONG PixelMask(ULONG bpp) { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

ULONG ReadPixel(const BMAPINFO &bitmap, ULONG x, ULONG y) {
  const std::uint8_t *row = bitmap.pBits + static_cast<std::size_t>(y) * bitmap.ulBytesPerLine;
  switch (bitmap.ulBpp) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 8:
      return row[x];
    case 16:
      return static_cast<ULONG>(row[2 * x] | row[2 * x + 1] << 8);
    case 24: {
      const std::uint8_t *p = row + 3 * x;
      return static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16);
    }
    default: {
      const std::uint8_t *p = row + 4 * x;
      return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 |
             static_cast<ULONG>(p[2]) << 16 | static_cast<ULONG>(p[3]) << 24;
    }
  }
}

void WritePixel(const BMAPINFO &bitmap, ULONG x, ULONG y, ULONG pixel) {
  std::uint8_t *row = bitmap.pBits + static_cast<std::size_t>(y) * bitmap.ulBytesPerLine;
  const auto byte = [](ULONG value, int shift) {
    return static_cast<std::uint8_t>(value >> shift);
  };
  switch (bitmap.ulBpp) {
    case 1: {
      const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
      // The other seven pixels in the byte are kept.
      row[x / 8] = static_cast<std::uint8_t>((pixel & 1) ? row[x / 8] | bit : row[x / 8] & ~bit);
      break;
    }
    case 8:
      row[x] = byte(pixel, 0);
      break;
    case 16:
      row[2 * x] = byte(pixel, 0);
      row[2 * x + 1] = byte(pixel, 8);
      break;
    case 24:
      for (int i = 0; i < 3; ++i) row[3 * x + i] = byte(pixel, 8 * i);
      break;
    default:
      for (int i = 0; i < 4; ++i) row[4 * x + i] = byte(pixel, 8 * i);
      break;
  }
}

ULONG RgbFromPixel(ULONG pixel, PixelFormat format) {
  ULONG r = 0, g = 0, b = 0;
  switch (format.bpp) {
    case 1:
      return (pixel & 1) ? 0xFFFFFF : 0;
    case 8:
      r = Widen(pixel >> 5 & 7, 3);
      g = Widen(pixel >> 2 & 7, 3);
      b = Widen(pixel & 3, 2);
      break;
    case 16:
      if (format.is555) {
        r = Widen(pixel >> 10 & 0x1F, 5);
        g = Widen(pixel >> 5 & 0x1F, 5);
      } else {
        r = Widen(pixel >> 11 & 0x1F, 5);
        g = Widen(pixel >> 5 & 0x3F, 6);
      }
      b = Widen(pixel & 0x1F, 5);
      break;
    default:
      return pixel & 0xFFFFFF;
  }
  return r << 16 | g << 8 | b;
}

ULONG PixelFromRgb(ULONG rgb, PixelFormat format) {
  const ULONG r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  switch (format.bpp) {
    case 1:
      // Only pure black becomes 0; even a very dark colour becomes 1.
      return (r | g | b) != 0 ? 1 : 0;
    case 8:
      return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6;
    case 16:
      if (format.is555) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      // For 0x3C8D4F the channels become 7, 35 and 9, which pack to 0x3C69.
      return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    default:
      return rgb & 0xFFFFFF;
  }
}

ULONG ConvertPixel(ULONG pixel, PixelFormat from, PixelFormat to) {
  // Besides saving work, this keeps the top byte of 32-bpp pixels, which the way through RGB would
  // clear.
  if (from == to) return pixel;
  return PixelFromRgb(RgbFromPixel(pixel, from), to);
}

unsigned long PlaceChannel(ULONG channel, unsigned long mask) {
  if (mask == 0) return 0;
  const int width = std::popcount(mask);
  // For 255, a 5-bit mask gives 255 >> 3 = 31 and a 10-bit mask gives 1020 | 3 = 1023, full
  // intensity in both cases.
  const unsigned long value =
      width <= 8 ? channel >> (8 - width) : Widen<unsigned long>(channel, 8, width);
  // The shift moves the value up to the mask's lowest set bit, which is why the mask's bits must
  // be contiguous.
  return value << std::countr_zero(mask) & mask;
}

}  // namespace kv::host
