// Pixel formats of the framebuffer and of bitmaps: reading and writing one pixel, and
// converting between a format and plain 8-bit red, green and blue (0x00RRGGBB).
#pragma once

#include <cstdint>

#include "common/gradd.h"

namespace kv::host {

// bpp 1, 8 (3-3-2), 16 (5-6-5, or 1-5-5-5 with is555), 24 (bytes blue, green, red) or 32
// (0xXXRRGGBB, the top byte carried along).
struct PixelFormat {
  ULONG bpp;
  bool is555;
  bool operator==(const PixelFormat &) const = default;
};

PixelFormat FormatOf(const BMAPINFO &bitmap);

bool IsDrawableDepth(ULONG bpp);  // 8, 16, 24 or 32

// The bits a pixel of this depth has: raster operations work on all of them.
ULONG PixelMask(ULONG bpp);

// The caller keeps x and y inside the bitmap.
ULONG ReadPixel(const BMAPINFO &bitmap, ULONG x, ULONG y);
void WritePixel(const BMAPINFO &bitmap, ULONG x, ULONG y, ULONG pixel);

// Channels narrower than 8 bits are widened by repeating their top bits, so white stays white.
ULONG RgbFromPixel(ULONG pixel, PixelFormat format);
// Channels are narrowed by dropping their low bits.
ULONG PixelFromRgb(ULONG rgb, PixelFormat format);
// The same pixel in another format; unchanged when the formats are equal.
ULONG ConvertPixel(ULONG pixel, PixelFormat from, PixelFormat to);

// An 8-bit channel (0 to 255) under a contiguous channel mask of any width, such as an X
// visual's: narrower masks drop its low bits, wider ones repeat its bits, so white stays white.
unsigned long PlaceChannel(ULONG channel, unsigned long mask);

}  // namespace kv::host
