/*
 * Draws a blit record in two stages. Prepare validates the record and fills a BlitSetup before any
 * pixel changes, so a refused record leaves the destination untouched. DrawBitBlt then clips each
 * rectangle to the destination, and for unstretched sources to the source as well, and hands the
 * remaining columns and rows to a solid fill, a row copy or the general loop. Offsets into source
 * and pattern are measured from the unclipped rectangle, so clipping does not shift the picture.
 */
#include "host/driver/blitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/driver/pixel_format.h"
#include "host/driver/rop3.h"

namespace kv::host {
namespace {

struct Span {
  std::int64_t begin, end;  // half-open; empty when begin >= end
};

// Disjoint spans give a begin beyond the end, such as {8, 5} for 0..5 and 8..10; callers must test
// for that before computing a width.
Span Intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// The remainder of a negative value is negative in C++, so -3 would give -3; adding 8 and reducing
// again gives 5.
std::int64_t Mod8(std::int64_t value) { return ((value % 8) + 8) % 8; }

// Everything the pixel loops need, checked once per record.
struct BlitSetup {
  // Only the low byte of the record's ulROP, the ternary code that ApplyRop3 takes.
  ULONG rop = 0;
  bool usesSource = false, usesPattern = false, stretch = false;
  const BMAPINFO *dst = nullptr;
  BMAPINFO src{};  // a private copy of the source when it shares the destination's pixels
  PixelFormat dstFormat{}, srcFormat{};
  ULONG mask = 0;
  // Owns the bytes that src.pBits points to after ReadSourceFromCopy, so it must live as long as
  // src is read.
  std::vector<std::uint8_t> sourceCopy;
};

// A pattern bitmap larger than 8 x 8 is accepted, but PatternPixel reads only its top left 8 x 8
// pixels.
bool ValidPattern(const BITBLTINFO &blt) {
  if (blt.ulBltFlags & BF_PAT_SOLID) return true;
  const BMAPINFO *pattern = blt.pPatBmapInfo;
  return pattern != nullptr && pattern->pBits != nullptr && pattern->ulBpp == 1 &&
         pattern->ulWidth >= 8 && pattern->ulHeight >= 8;
}

ULONG Prepare(const BITBLTINFO &blt, BlitSetup &setup) {
  if (blt.ulLength != sizeof(BITBLTINFO)) return RC_ERROR;
  const BMAPINFO *dst = blt.pDstBmapInfo;
  if (dst == nullptr || dst->pBits == nullptr) return RC_ERROR;
  if (!IsDrawableDepth(dst->ulBpp)) return RC_UNSUPPORTED;
  // A record with no rectangles may leave abrDst null and succeeds without drawing.
  if (blt.cBlits != 0 && blt.abrDst == nullptr) return RC_ERROR;

  setup.rop = blt.ulROP & 0xFF;
  setup.usesSource = RopUsesSource(setup.rop);
  setup.usesPattern = RopUsesPattern(setup.rop);
  setup.stretch = (blt.ulBltFlags & BF_STRETCH) != 0;
  setup.dst = dst;
  setup.dstFormat = FormatOf(*dst);
  setup.mask = PixelMask(dst->ulBpp);

  // Pattern and source are checked only when the raster operation depends on them, so a plain
  // source copy may carry no pattern and a solid fill no source.
  if (setup.usesPattern && !ValidPattern(blt)) return RC_UNSUPPORTED;
  if (setup.usesSource) {
    const BMAPINFO *src = blt.pSrcBmapInfo;
    if (src == nullptr || src->pBits == nullptr || blt.aptlSrcOrg == nullptr) return RC_ERROR;
    // One bpp is allowed for a source, whose bits select two colours, but not for a destination.
    if (src->ulBpp != 1 && !IsDrawableDepth(src->ulBpp)) return RC_UNSUPPORTED;
    setup.src = *src;
    setup.srcFormat = FormatOf(*src);
  }
  return RC_SUCCESS;
}

// Reading and writing the same pixels (scrolling) pixel by pixel: each rectangle reads a
// copy of the source taken just before it is drawn, as a row-by-row copy would see it.
void ReadSourceFromCopy(BlitSetup &setup, const BMAPINFO &source) {
  const std::size_t size = static_cast<std::size_t>(source.ulBytesPerLine) * source.ulHeight;
  setup.sourceCopy.assign(source.pBits, source.pBits + size);
  // Only the private descriptor is redirected; the caller's BMAPINFO keeps pointing at the live
  // pixels.
  setup.src.pBits = setup.sourceCopy.data();
}

ULONG PatternPixel(const BITBLTINFO &blt, const POINTL &patternOrigin, std::int64_t c,
                   std::int64_t r) {
  if (blt.ulBltFlags & BF_PAT_SOLID) return blt.ulPatFGColor;
  const BMAPINFO &pattern = *blt.pPatBmapInfo;
  const std::uint8_t bits = pattern.pBits[Mod8(r + patternOrigin.y) * pattern.ulBytesPerLine];
  // Bit 7 is the leftmost pixel: with c = 0 and an origin of -3, Mod8 gives 5 and the shift is 2.
  const bool set = (bits >> (7 - Mod8(c + patternOrigin.x))) & 1;
  return set ? blt.ulPatFGColor : blt.ulPatBGColor;
}

ULONG SourcePixel(const BITBLTINFO &blt, const BlitSetup &setup, std::int64_t x, std::int64_t y) {
  const ULONG raw = ReadPixel(setup.src, static_cast<ULONG>(x), static_cast<ULONG>(y));
  // The two colours are already pixels of the destination's format, so they skip ConvertPixel.
  if (setup.src.ulBpp == 1) return raw ? blt.ulSrcFGColor : blt.ulSrcBGColor;
  return ConvertPixel(raw, setup.srcFormat, setup.dstFormat);
}

// Where destination pixel (c, r) of a rectangle reads its source.
struct SourceMap {
  std::int64_t x, y;    // source origin
  std::int64_t w, h;    // stretch: source size, else 0
  std::int64_t dw, dh;  // stretch: destination size

  // c and r are never negative and below 2^32, as are w and h: the product fits 64 bits.
  std::int64_t MapX(std::int64_t c) const { return w == 0 ? x + c : x + Scale(c, w, dw); }
  std::int64_t MapY(std::int64_t r) const { return h == 0 ? y + r : y + Scale(r, h, dh); }
  // Rounds down: 4 source pixels stretched onto 8 give 0, 0, 1, 1, 2, 2, 3, 3, and 10 shrunk onto
  // 4 give 0, 2, 5, 7. The arithmetic is unsigned because a product of two values near 2^32
  // exceeds the signed range. A zero `to` cannot arrive, as DrawBitBlt skips empty rectangles
  // first.
  static std::int64_t Scale(std::int64_t at, std::int64_t from, std::int64_t to) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(at) *
                                     static_cast<std::uint64_t>(from) /
                                     static_cast<std::uint64_t>(to));
  }
};

void DrawRectGeneral(const BITBLTINFO &blt, const BlitSetup &setup, const BLTRECT &rect, Span cols,
                     Span rows, const SourceMap &map, const POINTL &patternOrigin) {
  const std::int64_t srcW = setup.src.ulWidth, srcH = setup.src.ulHeight;
  for (std::int64_t y = rows.begin; y < rows.end; ++y) {
    const std::int64_t r = y - rect.ulYOrg;
    const std::int64_t sy = map.MapY(r);
    // Unstretched rectangles were already clipped to the source; a stretch record may name a
    // source rectangle that reaches outside the bitmap, and those pixels are skipped here.
    if (setup.usesSource && (sy < 0 || sy >= srcH)) continue;
    for (std::int64_t x = cols.begin; x < cols.end; ++x) {
      const std::int64_t c = x - rect.ulXOrg;
      // Operands the raster operation ignores stay 0, which cannot change its result.
      ULONG source = 0, pattern = 0;
      if (setup.usesSource) {
        const std::int64_t sx = map.MapX(c);
        if (sx < 0 || sx >= srcW) continue;
        source = SourcePixel(blt, setup, sx, sy);
      }
      if (setup.usesPattern) pattern = PatternPixel(blt, patternOrigin, c, r);
      const auto dx = static_cast<ULONG>(x), dy = static_cast<ULONG>(y);
      const ULONG destination = ReadPixel(*setup.dst, dx, dy);
      // ApplyRop3 complements its operands over all 32 bits, so the mask removes what lies above
      // the pixel's depth.
      WritePixel(*setup.dst, dx, dy,
                 ApplyRop3(setup.rop, pattern, source, destination) & setup.mask);
    }
  }
}

// Needs non-empty spans inside the destination, since the first row is written without a test.
void FillSolid(const BlitSetup &setup, ULONG colour, Span cols, Span rows) {
  const BMAPINFO &dst = *setup.dst;
  const ULONG bytes = dst.ulBpp / 8;
  const auto width = static_cast<std::size_t>(cols.end - cols.begin);
  std::uint8_t *first = dst.pBits + rows.begin * dst.ulBytesPerLine + cols.begin * bytes;
  // Build the first row pixel by pixel, then copy it to the others.
  for (std::size_t i = 0; i < width; ++i)
    WritePixel(dst, static_cast<ULONG>(cols.begin + i), static_cast<ULONG>(rows.begin),
               colour & setup.mask);
  for (std::int64_t y = rows.begin + 1; y < rows.end; ++y)
    std::memcpy(dst.pBits + y * dst.ulBytesPerLine + cols.begin * bytes, first, width * bytes);
}

// dxToSx and dyToSy are added to a destination position to get the source position: copying from
// row 0 to row 10 gives dyToSy = -10. Bytes are moved unconverted, so both bitmaps must have the
// same format.
void CopySameFormat(const BlitSetup &setup, const BMAPINFO &src, Span cols, Span rows,
                    std::int64_t dxToSx, std::int64_t dyToSy) {
  const BMAPINFO &dst = *setup.dst;
  const ULONG bytes = dst.ulBpp / 8;
  const auto rowBytes = static_cast<std::size_t>(cols.end - cols.begin) * bytes;
  // Rows run bottom-up when the copy moves down within one bitmap; memmove covers columns.
  const bool bottomUp = src.pBits == dst.pBits && dyToSy < 0;
  for (std::int64_t i = 0; i < rows.end - rows.begin; ++i) {
    // With dyToSy = -10, going top-down would overwrite source rows before they were read;
    // starting from the last row reads them first.
    const std::int64_t y = bottomUp ? rows.end - 1 - i : rows.begin + i;
    std::memmove(dst.pBits + y * dst.ulBytesPerLine + cols.begin * bytes,
                 src.pBits + (y + dyToSy) * src.ulBytesPerLine + (cols.begin + dxToSx) * bytes,
                 rowBytes);
  }
}

}  // namespace

ULONG DrawBitBlt(const BITBLTINFO &blt, BlitPath path) {
  BlitSetup setup;
  if (const ULONG rc = Prepare(blt, setup); rc != RC_SUCCESS) return rc;
  const bool solidFill = setup.rop == ROP_PATCOPY && (blt.ulBltFlags & BF_PAT_SOLID);
  const bool plainCopy = setup.rop == ROP_SRCCOPY && !setup.stretch &&
                         blt.pSrcBmapInfo->ulBpp != 1 && setup.srcFormat == setup.dstFormat;
  const bool fast = path == BlitPath::kFastest;
  // Tells whether both descriptors start at the same pixel buffer, as when a screen area is
  // scrolled.
  const bool sourceIsDestination = setup.usesSource && blt.pSrcBmapInfo->pBits == setup.dst->pBits;
  const STRETCHRECORD *stretchRecord = StretchRecordOf(blt);

  for (ULONG i = 0; i < blt.cBlits; ++i) {
    const BLTRECT &rect = blt.abrDst[i];
    // Widened to 64 bits before adding, so an origin and extent near the 32-bit limit do not wrap
    // round to a small end.
    const Span rectCols{rect.ulXOrg, std::int64_t{rect.ulXOrg} + rect.ulXExt};
    const Span rectRows{rect.ulYOrg, std::int64_t{rect.ulYOrg} + rect.ulYExt};
    Span cols = Intersect(rectCols, {0, setup.dst->ulWidth});
    Span rows = Intersect(rectRows, {0, setup.dst->ulHeight});

    SourceMap map{};
    if (setup.usesSource && setup.stretch) {
      // Each destination rectangle receives the whole source rectangle of the one stretch record.
      map = SourceMap{stretchRecord->xSrc,  stretchRecord->ySrc, stretchRecord->cxSrc,
                      stretchRecord->cySrc, rect.ulXExt,         rect.ulYExt};
      // A zero size means "not stretched" to SourceMap, so an empty source rectangle must be
      // skipped instead of being drawn as a plain copy.
      if (map.w == 0 || map.h == 0) continue;
    } else if (setup.usesSource) {
      // Source column 0 falls on rectCols.begin - origin.x: a rectangle at 100 with origin -5
      // starts drawing at 105.
      const POINTL origin = blt.aptlSrcOrg[i];
      map = SourceMap{origin.x, origin.y, 0, 0, 0, 0};
      // Only where the source has pixels.
      cols = Intersect(cols,
                       {rectCols.begin - origin.x, rectCols.begin - origin.x + setup.src.ulWidth});
      rows = Intersect(rows,
                       {rectRows.begin - origin.y, rectRows.begin - origin.y + setup.src.ulHeight});
    }
    if (cols.begin >= cols.end || rows.begin >= rows.end) continue;

    if (fast && solidFill) {
      FillSolid(setup, blt.ulPatFGColor, cols, rows);
    } else if (fast && plainCopy) {
      CopySameFormat(setup, *blt.pSrcBmapInfo, cols, rows, map.x - rectCols.begin,
                     map.y - rectRows.begin);
    } else {
      const POINTL patternOrigin = blt.aptlPatOrg != nullptr ? blt.aptlPatOrg[i] : POINTL{0, 0};
      // Taken anew for each rectangle, so a later one sees what earlier ones drew. CopySameFormat
      // needs no such copy because it orders its rows and uses memmove.
      if (sourceIsDestination) ReadSourceFromCopy(setup, *blt.pSrcBmapInfo);
      DrawRectGeneral(blt, setup, rect, cols, rows, map, patternOrigin);
    }
  }
  return RC_SUCCESS;
}

}  // namespace kv::host
