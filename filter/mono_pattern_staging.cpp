#include "filter/mono_pattern_staging.h"

#include <algorithm>
#include <cstdint>

#include "filter/bitmap_access.h"
#include "filter/pixel_warming.h"
#include "filter/screen_format.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

inline constexpr ULONG kColourBits = 0xFFFFFF;
inline constexpr ULONG kPatternRows = 8;

// What a pattern colour does to the pixel under it.
enum class PatternEffect { kInvert, kKeep, kUnknown };

// Only the low 24 bits count: white inverts, black leaves the pixel alone.
PatternEffect ClassifyPatternColour(ULONG colour) {
  switch (colour & kColourBits) {
    case kColourBits:
      return PatternEffect::kInvert;
    case 0:
      return PatternEffect::kKeep;
    default:
      return PatternEffect::kUnknown;
  }
}

// The XOR with warm white as it should come out: in each colour byte warm white's value
// minus the pixel's, or 0 where the pixel's is the greater; the top byte is the pixel's.
ULONG InvertUnderWarmWhite(ULONG pixel, ULONG warmWhite) {
  ULONG result = pixel & kScreen32.keptBits;
  for (const ColourField &f : kScreen32.fields) {
    const ULONG w = warmWhite >> f.shift & f.mask;
    const ULONG d = pixel >> f.shift & f.mask;
    if (d < w) result |= (w - d) << f.shift;
  }
  return result;
}

// Describes a 32-bpp staging image of width x height to the driver as a memory bitmap.
void FillStagingBitmap(ULONG width, ULONG height) {
  StagingArea &staging = Staging();
  staging.stagingBitmap =
      BMAPINFO{sizeof(BMAPINFO), BMAP_MEMORY, width, height, 32, width * 4, staging.stagingPixels};
}

std::uint8_t *StagingPixel(ULONG x, ULONG y, ULONG width) {
  return Staging().stagingPixels + (static_cast<std::size_t>(y) * width + x) * 4;
}

}  // namespace

ULONG ExpandMonoSource(BITBLTINFO *blt) {
  // 1. The source area has the size of the destination rectangle.
  const ULONG w = blt->abrDst[0].ulXExt;
  const ULONG h = blt->abrDst[0].ulYExt;
  const LONG sx = blt->aptlSrcOrg[0].x;
  const LONG sy = blt->aptlSrcOrg[0].y;
  const BMAPINFO &source = *blt->pSrcBmapInfo;

  // 2. Decline what the staging image or the source bitmap cannot hold; the bytes of the
  //    last column must also lie inside each source row.
  if (source.pBits == nullptr || sx < 0 || sy < 0) return 0;
  if (w == 0 || h == 0 || w > kMaxMonoExtent || h > kMaxMonoExtent) return 0;
  const ULONG x0 = static_cast<ULONG>(sx);
  const ULONG y0 = static_cast<ULONG>(sy);
  if (SpanEnd(x0, w) > source.ulWidth || SpanEnd(y0, h) > source.ulHeight) return 0;
  if ((SpanEnd(x0, w) + 7) / 8 > source.ulBytesPerLine) return 0;

  // 3. The two colours, warmed at 32 bpp.
  const ULONG foreground = WarmPixel(blt->ulSrcFGColor & kColourBits, 32, 0);
  const ULONG background = WarmPixel(blt->ulSrcBGColor & kColourBits, 32, 0);

  // 4. One staging pixel per source bit; bit 7 of a byte is its leftmost pixel.
  for (ULONG r = 0; r < h; ++r) {
    const std::uint8_t *row = RowAt(source, y0 + r);
    std::uint8_t *out = StagingPixel(0, r, w);
    for (ULONG c = 0; c < w; ++c, out += 4) {
      const ULONG x = x0 + c;
      const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
      StorePixel32(out, set ? foreground : background);
    }
  }

  // 5. Describe the staging image.
  FillStagingBitmap(w, h);
  Staging().stagingOrigins[0] = POINTL{0, 0};

  // 6. The driver takes its source from there; the raster operation and colours stay.
  blt->pSrcBmapInfo = &Staging().stagingBitmap;
  blt->aptlSrcOrg = Staging().stagingOrigins;

  // 7. Never put back.
  AddToCounter(counter::kPtrXorToColour);
  return 1;
}

ULONG StagePatternXor(BITBLTINFO *blt, ULONG bpp) {
  ChainState &s = Chain();
  const BMAPINFO &destination = *blt->pDstBmapInfo;
  const BMAPINFO *pattern = blt->pPatBmapInfo;
  const BLTRECT *rects = blt->abrDst;
  const POINTL *patternOrigins = blt->aptlPatOrg;
  const ULONG count = blt->cBlits;

  // 1. Only during software drawing can the screen's pixels be read; the pattern must be a
  //    monochrome 8 x 8 whose rows hold at least their first byte.
  if (bpp != 32 || s.lastBlitSimulated != 1) return 0;
  if (destination.pBits == nullptr || (destination.ulType & BMAP_NO_DIRECT_ACCESS)) return 0;
  if (pattern == nullptr || pattern->ulBpp != 1 || pattern->pBits == nullptr ||
      pattern->ulHeight < kPatternRows || pattern->ulBytesPerLine == 0)
    return 0;
  if (patternOrigins == nullptr || rects == nullptr || count == 0 || count > kMaxPatternRects)
    return 0;

  // 2. Each pattern colour either inverts or leaves the pixel alone.
  const PatternEffect onOne = ClassifyPatternColour(blt->ulPatFGColor);
  const PatternEffect onZero = ClassifyPatternColour(blt->ulPatBGColor);
  if (onOne == PatternEffect::kUnknown || onZero == PatternEffect::kUnknown) return 0;
  if (onOne == PatternEffect::kKeep && onZero == PatternEffect::kKeep) return 0;

  // 3. Non-empty rectangles inside the destination, none sharing a pixel with an earlier
  //    one; their bounding box is the staging image.
  if (!RectsInsideAndApart(destination, rects, count, kScreen32.bytesPerPixel)) return 0;
  ULONG left = destination.ulWidth, top = destination.ulHeight;
  std::uint64_t right = 0, bottom = 0;
  for (ULONG i = 0; i < count; ++i) {
    const BLTRECT &rect = rects[i];
    if (rect.ulXExt == 0 || rect.ulYExt == 0) return 0;
    left = std::min(left, rect.ulXOrg);
    top = std::min(top, rect.ulYOrg);
    right = std::max(right, SpanEnd(rect.ulXOrg, rect.ulXExt));
    bottom = std::max(bottom, SpanEnd(rect.ulYOrg, rect.ulYExt));
  }

  // 4. The bounding box must fit the staging pixels. Inside the destination, so below 2^32.
  const ULONG boxWidth = static_cast<ULONG>(right - left);
  const ULONG boxHeight = static_cast<ULONG>(bottom - top);
  if (std::uint64_t{boxWidth} * 4 * boxHeight > kStagingPixelBytes) return 0;

  // 5. White as the screen shows it warmed: what the pattern's 1 bits XOR with.
  const ULONG warmWhite = WarmPixel(kColourBits, 32, 0);

  // 6. The XOR's result, rectangle by rectangle, at the rectangle's place in the box.
  for (ULONG i = 0; i < count; ++i) {
    const BLTRECT &rect = rects[i];
    const POINTL origin = patternOrigins[i];
    for (ULONG r = 0; r < rect.ulYExt; ++r) {
      const std::uint8_t patternByte = RowAt(*pattern, Mod8(origin.y, r))[0];
      const std::uint8_t *in =
          RowAt(destination, rect.ulYOrg + r) + static_cast<std::size_t>(rect.ulXOrg) * 4;
      std::uint8_t *out = StagingPixel(rect.ulXOrg - left, rect.ulYOrg - top + r, boxWidth);
      for (ULONG c = 0; c < rect.ulXExt; ++c, in += 4, out += 4) {
        const bool set = (patternByte >> (7 - Mod8(origin.x, c))) & 1;
        const ULONG pixel = LoadPixel32(in);
        const bool invert = (set ? onOne : onZero) == PatternEffect::kInvert;
        StorePixel32(out, invert ? InvertUnderWarmWhite(pixel, warmWhite) : pixel);
      }
    }
    Staging().stagingOrigins[i] =
        POINTL{static_cast<LONG>(rect.ulXOrg - left), static_cast<LONG>(rect.ulYOrg - top)};
  }

  // 7. Pixels of the box outside every rectangle are never copied, so never written.
  FillStagingBitmap(boxWidth, boxHeight);

  // 8. Save what the rewrite changes, for the put-back when the record comes again.
  s.patSavedBlit = reinterpret_cast<std::uintptr_t>(blt);
  s.patSavedRop = blt->ulROP;
  s.patSavedFlags = blt->ulBltFlags;
  s.patSavedSrcBmap = reinterpret_cast<std::uintptr_t>(blt->pSrcBmapInfo);
  s.patSavedSrcOrg = reinterpret_cast<std::uintptr_t>(blt->aptlSrcOrg);

  // 9. A plain copy from the staging image; the pattern fields stay as they were.
  blt->ulROP = ROP_SRCCOPY;
  blt->ulBltFlags =
      (blt->ulBltFlags & ~(BF_PAT_USED | BF_PAT_SOLID | BF_PAT_KEEP_COLOURS)) | BF_SRC_USED;
  s.patSavedNewFlags = blt->ulBltFlags;
  blt->pSrcBmapInfo = &Staging().stagingBitmap;
  blt->aptlSrcOrg = Staging().stagingOrigins;

  // 10. The blit now copies the staged result.
  return 1;
}

}  // namespace kv
