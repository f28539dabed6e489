/*
 * Allocates pixel storage for bitmaps and copies them whole, with each row padded to a multiple of
 * four bytes.
 */
#include "host/bitmap.h"

#include <algorithm>

namespace kv::host {

// Five pixels at 24 bits are 120 bits, rounded up to 128: 16 bytes.
ULONG StrideFor(ULONG width, ULONG bpp) { return (width * bpp + 31) / 32 * 4; }

Bitmap::Bitmap(ULONG width, ULONG height, ULONG bpp, ULONG type)
    : pixels_(static_cast<std::size_t>(StrideFor(width, bpp)) * height) {
  info_ = BMAPINFO{sizeof(BMAPINFO), type, width, height, bpp, StrideFor(width, bpp), pixels_.data()};
}

}  // namespace kv::host

namespace kv::host {

Bitmap Duplicate(const Bitmap &bitmap) {
  const BMAPINFO &info = bitmap.info();
  Bitmap copy(info.ulWidth, info.ulHeight, info.ulBpp, info.ulType);
  std::copy(bitmap.bytes().begin(), bitmap.bytes().end(), copy.info().pBits);
  return copy;
}

}  // namespace kv::host
