// The framebuffer in an X image's pixel layout: what XPutPixel would store for each pixel
// (the pixel's red, green and blue placed under the visual's masks), written straight into the
// image's buffer a row at a time. Kept free of Xlib so it runs without a display.
#pragma once

#include <cstdint>

#include "host/driver/bitmap.h"

namespace kv::host {

// A ZPixmap image's buffer, as its XImage describes it.
struct ImageLayout {
  ULONG width, height;
  int bitsPerPixel;  // 16, 24 or 32
  int bytesPerLine;
  bool msbFirst;  // the image's byte order
  unsigned long redMask, greenMask, blueMask;
};

// Whether images of this many bits per pixel can be filled.
bool CanFillImage(int bitsPerPixel);

// Fills the pixels that the image and the framebuffer both cover; everything else in `pixels`
// (row padding, pixels past the framebuffer) stays as it is. The framebuffer has 8, 16, 24 or
// 32 bits per pixel and CanFillImage(layout.bitsPerPixel) holds.
void FillImage(const Bitmap &screen, const ImageLayout &layout, std::uint8_t *pixels);

}  // namespace kv::host
