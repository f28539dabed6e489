/*
 * Allocates zeroed pixel buffers with padded rows and makes copies of them, either byte for byte
 * or converted pixel by pixel.
 */
#include "host/driver/bitmap.h"

#include <algorithm>

namespace kv::host {

// Rounds the bits up to whole 32-bit units: 10 pixels of 24 bpp are 240 bits, which gives 8 units
// or 32 bytes.
ULONG StrideFor(ULONG width, ULONG bpp) { return (width * bpp + 31) / 32 * 4; }

Bitmap::Bitmap(ULONG width, ULONG height, ULONG bpp, ULONG type)
    : pixels_(static_cast<std::size_t>(StrideFor(width, bpp)) * height) {
  info_ =
      BMAPINFO{sizeof(BMAPINFO), type, width, height, bpp, StrideFor(width, bpp), pixels_.data()};
}

}  // namespace kv::host

namespace kv::host {

Bitmap Duplicate(const Bitmap &bitmap) {
  const BMAPINFO &info = bitmap.info();
  Bitmap copy(info.ulWidth, info.ulHeight, info.ulBpp, info.ulType);
  // Both buffers have the same stride and size, so one copy covers the row padding too.
  std::copy(bitmap.bytes().begin(), bitmap.bytes().end(), copy.info().pBits);
  return copy;
}

}  // namespace kv::host

namespace kv::host {

Bitmap Converted(const Bitmap &bitmap, PixelFormat format) {
  const BMAPINFO &from = bitmap.info();
  Bitmap copy(from.ulWidth, from.ulHeight, format.bpp, BMAP_MEMORY | (format.is555 ? BMAP_555 : 0));
  const PixelFormat fromFormat = FormatOf(from);
  for (ULONG y = 0; y < from.ulHeight; ++y)
    for (ULONG x = 0; x < from.ulWidth; ++x)
      WritePixel(copy.info(), x, y, ConvertPixel(ReadPixel(from, x, y), fromFormat, format));
  return copy;
}

}  // namespace kv::host
