// A bitmap that owns its pixels and describes them with the chain's BMAPINFO, so it can be
// handed to any drawing command as source or destination.
#pragma once

#include <cstdint>
#include <vector>

#include "common/gradd.h"
#include "host/driver/pixel_format.h"

namespace kv::host {

class Bitmap {
 public:
  Bitmap() = default;
  // Rows padded to 4 bytes, all pixels 0. type: BMAP_MEMORY for a memory bitmap, 0 for video
  // memory, with BMAP_555 for 1-5-5-5 pixels.
  Bitmap(ULONG width, ULONG height, ULONG bpp, ULONG type);

  Bitmap(Bitmap &&) = default;
  Bitmap &operator=(Bitmap &&) = default;
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  BMAPINFO &info() { return info_; }
  const BMAPINFO &info() const { return info_; }
  ULONG width() const { return info_.ulWidth; }
  ULONG height() const { return info_.ulHeight; }
  std::uint8_t *row(ULONG y) { return info_.pBits + y * info_.ulBytesPerLine; }
  const std::uint8_t *row(ULONG y) const { return info_.pBits + y * info_.ulBytesPerLine; }
  const std::vector<std::uint8_t> &bytes() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;  // moving the vector keeps its buffer, so pBits stays valid
  BMAPINFO info_{};
};

// Bytes of one padded row.
ULONG StrideFor(ULONG width, ULONG bpp);

}  // namespace kv::host

namespace kv::host {

// A new bitmap with the same format and pixels.
Bitmap Duplicate(const Bitmap &bitmap);

// A new memory bitmap with the pixels converted to `format`.
Bitmap Converted(const Bitmap &bitmap, PixelFormat format);

}  // namespace kv::host
