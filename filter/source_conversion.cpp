#include "filter/source_conversion.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "filter/pixel_kernels.h"
#include "filter/pixel_warming.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

inline constexpr ULONG kMaxRectangles = kStagingOriginCount;

bool ConvertedRop(ULONG rop) {
  return rop == ROP_SRCCOPY || rop == ROP_SRCINVERT || rop == ROP_SRCPAINT;
}

bool ConvertedDepth(ULONG bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

bool IsMemory(const BMAPINFO &bitmap) { return (bitmap.ulType & BMAP_MEMORY) != 0; }

ULONG LowAddressBits(const void *address) {
  return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(address));
}

// The source as the conversion reads it, in 64 bits so that no sum of a coordinate and an
// extent wraps. A row may be read up to the end of its stride, never beyond it: a width
// larger than the stride holds would make the last row's read run past the bitmap.
struct SourceArea {
  ULONG bytesPerPixel;
  std::int64_t width, height;
};

SourceArea AreaOf(const BMAPINFO &src) {
  const ULONG bytesPerPixel = src.ulBpp / 8;
  return {bytesPerPixel, src.ulBytesPerLine / bytesPerPixel, src.ulHeight};
}

// A rectangle of source pixels: columns [x0, x1), rows [y0, y1).
struct Span {
  std::int64_t x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Span UnclippedSource(const POINTL &origin, ULONG width, ULONG height) {
  return {origin.x, origin.y, std::int64_t{origin.x} + width, std::int64_t{origin.y} + height};
}

bool LiesInside(const Span &span, const SourceArea &area) {
  return span.x0 >= 0 && span.y0 >= 0 && span.x1 <= area.width && span.y1 <= area.height;
}

Span Clipped(const Span &span, const SourceArea &area) {
  return {std::max<std::int64_t>(span.x0, 0), std::max<std::int64_t>(span.y0, 0),
          std::min(span.x1, area.width), std::min(span.y1, area.height)};
}

// The converted copy: its size and the origins the chained driver reads it by.
struct StagedCopy {
  ULONG width, height, stride;
  POINTL *origins;
};

// Bytes of a staging row of `width` pixels: rounded up to a multiple of 4.
std::uint64_t StagingStride(std::int64_t width, ULONG bytesPerPixel) {
  return (static_cast<std::uint64_t>(width) * bytesPerPixel + 3) & ~std::uint64_t{3};
}

// Tested in two steps so that the product cannot wrap: a stride within the area times
// rows of at most 2^32 stays far inside 64 bits.
bool FitsStaging(std::uint64_t stride, std::int64_t rows) {
  return stride <= kStagingPixelBytes &&
         stride * static_cast<std::uint64_t>(rows) <= kStagingPixelBytes;
}

void TakeSample(const BITBLTINFO &blit, const POINTL &origin, const BLTRECT &rect) {
  const ULONG index = ReadCounter(counter::kSampleCount);
  if (index >= counter::kSampleMax) return;
  const BMAPINFO &src = *blit.pSrcBmapInfo;
  const ULONG words[counter::kSampleWords] = {
      src.ulWidth,
      src.ulHeight,
      src.ulBytesPerLine,
      src.ulType,
      static_cast<ULONG>(origin.x),
      static_cast<ULONG>(origin.y),
      rect.ulXExt,
      rect.ulYExt,
      blit.ulBltFlags,
      blit.ulROP,
      blit.pDstBmapInfo != nullptr ? blit.pDstBmapInfo->ulType : 0,
      blit.cBlits};
  for (ULONG k = 0; k < counter::kSampleWords; ++k)
    SetCounter(counter::kSamples + counter::kSampleWords * index + k, words[k]);
  SetCounter(counter::kSampleCount, index + 1);
}

void TakeVramSample(const BITBLTINFO &blit) {
  const ULONG index = ReadCounter(counter::kVramSampleCount);
  if (index >= counter::kVramSampleMax) return;
  const BMAPINFO &src = *blit.pSrcBmapInfo;
  const ULONG words[counter::kVramSampleWords] = {src.ulWidth,
                                                  src.ulHeight,
                                                  src.ulBytesPerLine,
                                                  src.ulType,
                                                  src.ulBpp,
                                                  LowAddressBits(src.pBits),
                                                  LowAddressBits(blit.pDstBmapInfo->pBits),
                                                  blit.ulBltFlags,
                                                  blit.ulROP};
  for (ULONG k = 0; k < counter::kVramSampleWords; ++k)
    SetCounter(counter::kVramSamples + counter::kVramSampleWords * index + k, words[k]);
  SetCounter(counter::kVramSampleCount, index + 1);
}

// The three tables the conversion goes through.
struct Tables {
  const std::uint8_t *red, *green, *blue;
};

// Prepared once per blit, after every refusal: 16-bit pixels are scaled by the
// percentages, deeper ones go through a snapshot of the tables.
void PrepareRuns(RunConversion &run, const BMAPINFO &src, const Tables &tables) {
  if (src.ulBpp == 16)
    PrepareWarmRuns(run, (src.ulType & BMAP_555) ? 1 : 0, LoadPercentages());
  else
    PrepareTableRuns(run, src.ulBpp, tables.red, tables.green, tables.blue);
}

// Converts the source pixels of `span` (inside the source) into the staging copy, at
// their offset from the copy's top left corner (boxX, boxY), counting the pixels.
void ConvertSpan(const RunConversion &run, const BMAPINFO &src, const Span &span, std::int64_t boxX,
                 std::int64_t boxY, std::uint64_t stride) {
  const PixelKernels &kernels = SelectedKernels();
  const std::size_t bytesPerPixel = src.ulBpp / 8;
  const auto pixels = static_cast<std::size_t>(span.x1 - span.x0);
  // Rows that follow one another without a gap in the source and in the copy are one run.
  const bool gapless =
      src.ulBytesPerLine == pixels * bytesPerPixel && stride == pixels * bytesPerPixel;
  const std::int64_t rowsPerRun = gapless ? span.y1 - span.y0 : 1;
  std::uint8_t *staging = Staging().stagingPixels;
  for (std::int64_t y = span.y0; y < span.y1; y += rowsPerRun) {
    const std::uint8_t *from = src.pBits + static_cast<std::size_t>(y) * src.ulBytesPerLine +
                               static_cast<std::size_t>(span.x0) * bytesPerPixel;
    std::uint8_t *to = staging + static_cast<std::size_t>(y - boxY) * stride +
                       static_cast<std::size_t>(span.x0 - boxX) * bytesPerPixel;
    const std::size_t runPixels = pixels * static_cast<std::size_t>(rowsPerRun);
    ConvertRun(kernels, run, from, to, runPixels);
    AddToCounter(counter::kPixels, static_cast<ULONG>(runPixels));
  }
}

// The multi-rectangle path: converts the bounding box of the rectangles' sources. Returns
// false when the blit is refused, before anything is written.
bool StageRectangles(BITBLTINFO *blit, const Tables &tables, StagedCopy &copy) {
  const BMAPINFO &src = *blit->pSrcBmapInfo;
  // 1. Refusals.
  if ((src.ulType & BMAP_TYPES_NOT_CONVERTED) || (blit->ulBltFlags & BF_FLAGS_NOT_CONVERTED)) {
    AddToCounter(counter::kSkipFlag);
    return false;
  }
  if (!ConvertedRop(blit->ulROP)) {
    AddToCounter(counter::kSkipRop);
    TallySkippedRop(blit->ulROP);
    return false;
  }
  if (!ConvertedDepth(src.ulBpp)) {
    AddToCounter(counter::kSkipFlag);
    return false;
  }
  const ULONG count = blit->cBlits;
  if (count == 0 || count > kMaxRectangles || blit->aptlSrcOrg == nullptr ||
      blit->abrDst == nullptr || src.pBits == nullptr) {
    AddToCounter(counter::kMany);
    return false;
  }
  const POINTL *origins = blit->aptlSrcOrg;
  const BLTRECT *rects = blit->abrDst;
  const SourceArea area = AreaOf(src);

  // 2. First pass: the bounding box of the clipped sources, and the lowest origins.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  Span box{kNone, kNone, 0, 0};
  std::int64_t lowestX = kNone, lowestY = kNone;
  for (ULONG i = 0; i < count; ++i) {
    const Span source = UnclippedSource(origins[i], rects[i].ulXExt, rects[i].ulYExt);
    if (!LiesInside(source, area)) {
      AddToCounter(counter::kClipped);
      TakeSample(*blit, origins[i], rects[i]);
    }
    const Span inside = Clipped(source, area);
    if (!inside.Empty()) {
      box = {std::min(box.x0, inside.x0), std::min(box.y0, inside.y0), std::max(box.x1, inside.x1),
             std::max(box.y1, inside.y1)};
    }
    lowestX = std::min(lowestX, source.x0);
    lowestY = std::min(lowestY, source.y0);
  }

  // 3. No rectangle has any part inside the source.
  if (box.Empty()) {
    AddToCounter(counter::kNoRectInside);
    return false;
  }

  // 4. The copy must fit the staging area, and every translated origin a signed word.
  const std::uint64_t stride = StagingStride(box.x1 - box.x0, area.bytesPerPixel);
  constexpr std::int64_t kLowestOrigin = std::numeric_limits<LONG>::min();
  if (!FitsStaging(stride, box.y1 - box.y0) || lowestX - box.x0 < kLowestOrigin ||
      lowestY - box.y0 < kLowestOrigin) {
    AddToCounter(counter::kTooBig);
    return false;
  }

  // 5. Second pass: the conversion, and origins translated to the copy.
  RunConversion run;
  PrepareRuns(run, src, tables);
  // The caller's origins may lie in the staging area themselves (a record the filter
  // rewrote before, passed again with another source), so none is overwritten before all
  // have been read.
  POINTL moved[kStagingOriginCount];
  for (ULONG i = 0; i < count; ++i) {
    // From the unclipped origin: every pixel keeps its offset from the origin.
    moved[i] = {static_cast<LONG>(origins[i].x - box.x0), static_cast<LONG>(origins[i].y - box.y0)};
    const Span inside =
        Clipped(UnclippedSource(origins[i], rects[i].ulXExt, rects[i].ulYExt), area);
    if (!inside.Empty()) ConvertSpan(run, src, inside, box.x0, box.y0, stride);
  }
  POINTL *translated = Staging().stagingOrigins;
  std::copy(moved, moved + count, translated);

  // 6. What the finish needs.
  copy = {static_cast<ULONG>(box.x1 - box.x0), static_cast<ULONG>(box.y1 - box.y0),
          static_cast<ULONG>(stride), translated};
  return true;
}

// The stretch path: converts the stretch record's source rectangle, which must lie wholly
// inside the source. Returns false when the blit is refused, before anything is written.
bool StageStretchSource(BITBLTINFO *blit, const Tables &tables, StagedCopy &copy) {
  const BMAPINFO &src = *blit->pSrcBmapInfo;
  // 1. Count the stretch.
  AddToCounter(counter::kStretch);
  // 2. Refusals.
  if ((src.ulType & BMAP_TYPES_NOT_CONVERTED) || (blit->ulBltFlags & BF_FLAGS_NOT_CONVERTED) ||
      !ConvertedRop(blit->ulROP) || !ConvertedDepth(src.ulBpp) || blit->aptlSrcOrg == nullptr ||
      src.pBits == nullptr) {
    AddToCounter(counter::kSkipFlag);
    return false;
  }
  // 3. The source rectangle of the stretch record.
  const STRETCHRECORD &record = *StretchRecordOf(*blit);
  const ULONG width = record.cxSrc;
  const ULONG height = record.cySrc;
  const Span source = UnclippedSource(POINTL{record.xSrc, record.ySrc}, width, height);
  const SourceArea area = AreaOf(src);
  if (width == 0 || height == 0 || !LiesInside(source, area)) {
    AddToCounter(counter::kClipped);
    AddToCounter(counter::kSkipFlag);
    return false;
  }
  // 4. The copy must fit the staging area.
  const std::uint64_t stride = StagingStride(width, area.bytesPerPixel);
  if (!FitsStaging(stride, height)) {
    AddToCounter(counter::kTooBig);
    return false;
  }
  // 5. Convert, the rectangle's top left pixel to the copy's.
  RunConversion run;
  PrepareRuns(run, src, tables);
  ConvertSpan(run, src, source, source.x0, source.y0, stride);
  // 6. The record, at the copy's origin.
  // The record may be the staging copy of an earlier stretch: read it whole before writing.
  STRETCHRECORD moved = record;
  moved.xSrc = 0;
  moved.ySrc = 0;
  STRETCHRECORD &stretchRect = Staging().stagingStretchRect;
  stretchRect = moved;
  // 7. What the finish needs.
  copy = {width, height, static_cast<ULONG>(stride), reinterpret_cast<POINTL *>(&stretchRect)};
  return true;
}

// Describes the copy to the chained driver and points the record at it.
void FinishStaging(BITBLTINFO *blit, const StagedCopy &copy, ULONG readBack) {
  const BMAPINFO &src = *blit->pSrcBmapInfo;
  StagingArea &staging = Staging();
  // 1. The staging bitmap; read back, it is a memory bitmap.
  BMAPINFO &bitmap = staging.stagingBitmap;
  bitmap.ulLength = src.ulLength;
  bitmap.ulType = readBack ? (src.ulType & BMAP_555) | BMAP_MEMORY : src.ulType;
  bitmap.ulWidth = copy.width;
  bitmap.ulHeight = copy.height;
  bitmap.ulBpp = src.ulBpp;
  bitmap.ulBytesPerLine = copy.stride;
  bitmap.pBits = staging.stagingPixels;
  // 2. The source background colour, warmed along with the pixels; a 24-bit source's as
  // a 32-bit value.
  if (!readBack && (blit->ulBltFlags & BF_SRC_BACKGROUND))
    blit->ulSrcBGColor =
        WarmPixel(blit->ulSrcBGColor, src.ulBpp == 16 ? 16 : 32, (src.ulType & BMAP_555) ? 1 : 0);
  // 3. The record reads the copy.
  blit->pSrcBmapInfo = &bitmap;
  blit->aptlSrcOrg = copy.origins;
  // 4. Count the conversion.
  AddToCounter(readBack ? counter::kReadBackUnwarmed : counter::kSrcConv);
}

}  // namespace

void SelectSourceConversion(BITBLTINFO *blit) {
  // 1. A full record whose raster operation reads a source, with both bitmaps.
  if (blit->ulLength != sizeof(BITBLTINFO) || blit->pSrcBmapInfo == nullptr ||
      blit->pDstBmapInfo == nullptr || !(blit->ulBltFlags & BF_SRC_USED))
    return;
  // 2. The staging copy is never converted again.
  StagingArea &staging = Staging();
  if (blit->pSrcBmapInfo == &staging.stagingBitmap) return;
  const BMAPINFO &src = *blit->pSrcBmapInfo;
  const BMAPINFO &dst = *blit->pDstBmapInfo;
  // 3. Monochrome sources belong to the pattern and colour paths.
  if (src.ulBpp == 1) return;
  // 4. Memory to a 16- or 32-bit screen: warm.
  SharedBlock &s = Shared();
  if (IsMemory(src)) {
    if (IsMemory(dst) || (dst.ulBpp != 16 && dst.ulBpp != 32)) return;
    StageConvertedSource(blit, s.fwdR, s.fwdG, s.fwdB, 0);
    return;
  }
  // 5.1 Between two different video-memory bitmaps: only sampled.
  if (!IsMemory(dst) && dst.pBits != src.pBits) {
    AddToCounter(counter::kVramSrc);
    TakeVramSample(*blit);
  }
  // 5.2 Within video memory nothing is converted.
  if (!IsMemory(dst)) return;
  // 5.3 Only plain copies are read back.
  if (blit->ulROP != ROP_SRCCOPY || (blit->ulBltFlags & BF_SRC_BACKGROUND)) return;
  // 5.4 Screen to memory: un-warm.
  StageConvertedSource(blit, s.invR, s.invG, s.invB, 1);
}

void StageConvertedSource(BITBLTINFO *blit, const std::uint8_t *red, const std::uint8_t *green,
                          const std::uint8_t *blue, ULONG readBack) {
  const BMAPINFO &src = *blit->pSrcBmapInfo;
  const ULONG flags = blit->ulBltFlags;
  // 1. The source depth, deeper than 32 in the last word.
  AddToCounter(counter::kMemSrcBpp + std::min<ULONG>(src.ulBpp, 32));
  // 2. External source bits and flips are only counted.
  if (flags & BF_SRC_CONVERT) AddToCounter(counter::kExtSrcBits);
  if (flags & (BF_FLIP_X | BF_FLIP_Y)) AddToCounter(counter::kFlipped);
  // 3. 16-bit pixels have no inverse.
  if (readBack && src.ulBpp == 16) {
    AddToCounter(counter::kSkipFlag);
    return;
  }
  // 4. Stretch or rectangles, then the finish.
  const Tables tables{red, green, blue};
  StagedCopy copy{};
  const bool staged = (flags & BF_STRETCH) ? StageStretchSource(blit, tables, copy)
                                           : StageRectangles(blit, tables, copy);
  if (staged) FinishStaging(blit, copy, readBack);
}

}  // namespace kv
