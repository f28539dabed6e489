// The pixel layouts of the screens the filter warms: where each colour channel lies in a
// pixel, and which bits are carried over untouched.
#pragma once

#include "common/gradd.h"

namespace kv {

struct ColourField {
  ULONG shift, mask;  // mask after shifting down
};

struct ScreenFormat {
  ULONG bytesPerPixel;
  ColourField fields[3];  // red, green, blue
  ULONG keptBits;         // every bit of a 32-bit value outside the three channels
};

// 32 bpp: 8-8-8 in bits 0-23. 16 bpp: 5-6-5, or 1-5-5-5 with its top bit kept.
inline constexpr ScreenFormat kScreen32{4, {{16, 0xFF}, {8, 0xFF}, {0, 0xFF}}, 0xFF000000};
inline constexpr ScreenFormat kScreen565{2, {{11, 0x1F}, {5, 0x3F}, {0, 0x1F}}, 0xFFFF0000};
inline constexpr ScreenFormat kScreen555{2, {{10, 0x1F}, {5, 0x1F}, {0, 0x1F}}, 0xFFFF8000};

// bpp 32, or any other as 16-bit in the layout is555 names.
inline const ScreenFormat &ScreenFormatOf(ULONG bpp, ULONG is555) {
  return bpp == 32 ? kScreen32 : is555 ? kScreen555 : kScreen565;
}

}  // namespace kv
