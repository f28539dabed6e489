#include "filter/destination_invert.h"

#include <cstdint>

#include "filter/bitmap_access.h"
#include "filter/screen_format.h"

namespace kv {
namespace {

// Each field becomes w XOR (w - d), or w where d > w: XORed with w it gives w - d, or 0.
ULONG Preinvert(ULONG pixel, ULONG warmWhite, const ScreenFormat &format) {
  ULONG result = pixel & format.keptBits;
  for (const ColourField &f : format.fields) {
    const ULONG w = warmWhite >> f.shift & f.mask;
    const ULONG d = pixel >> f.shift & f.mask;
    result |= (d <= w ? w ^ (w - d) : w) << f.shift;
  }
  return result;
}

}  // namespace

ULONG PreinvertDestination(BITBLTINFO *blt, ULONG bpp, ULONG warmWhite, ULONG is555) {
  const BMAPINFO &destination = *blt->pDstBmapInfo;
  const BLTRECT *rects = blt->abrDst;
  const ULONG count = blt->cBlits;
  const ScreenFormat &format = ScreenFormatOf(bpp, is555);

  // 1. Only pixels the filter may touch, and a bounded number of rectangles.
  if (destination.pBits == nullptr || (destination.ulType & BMAP_NO_DIRECT_ACCESS)) return 0;
  if (rects == nullptr || count == 0 || count > kMaxInvertRects) return 0;

  // 2. Every rectangle inside the destination, none sharing a pixel with an earlier one,
  //    before the first pixel is touched: a pixel inverted twice would come out wrong.
  if (!RectsInsideAndApart(destination, rects, count, format.bytesPerPixel)) return 0;

  // 3. Rewrite the pixels, each with one store of its own width.
  for (ULONG i = 0; i < count; ++i) {
    const BLTRECT &rect = rects[i];
    for (ULONG r = 0; r < rect.ulYExt; ++r) {
      std::uint8_t *pixel = RowAt(destination, rect.ulYOrg + r) +
                            static_cast<std::size_t>(rect.ulXOrg) * format.bytesPerPixel;
      for (ULONG c = 0; c < rect.ulXExt; ++c, pixel += format.bytesPerPixel) {
        if (bpp == 32)
          StorePixel32(pixel, Preinvert(LoadPixel32(pixel), warmWhite, format));
        else
          StorePixel16(
              pixel, static_cast<std::uint16_t>(Preinvert(LoadPixel16(pixel), warmWhite, format)));
      }
    }
  }

  // 4. Every pixel prepared, so the XOR with warm white that follows comes out exact.
  return 1;
}

}  // namespace kv
