// Exact destination inversion during software drawing. A destination inversion reaches the
// driver as an XOR with solid warm white, which inverts exactly only where a pixel's bits lie
// inside warm white's. Rewriting the pixels first makes that XOR leave, in every colour
// field, warm white's value minus the pixel's, or 0 where the pixel's was the greater.
#pragma once

#include "common/gradd.h"

namespace kv {

inline constexpr ULONG kMaxInvertRects = 16;

// blt is already rewritten into the XOR with warm white (given in the destination's format);
// bpp is 16 or 32. 1 when every rectangle's pixels were rewritten; 0, with nothing changed,
// when declined.
ULONG PreinvertDestination(BITBLTINFO *blt, ULONG bpp, ULONG warmWhite, ULONG is555);

}  // namespace kv
