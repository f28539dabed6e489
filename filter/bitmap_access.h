// Where a rectangle's pixels lie in a bitmap, computed so that nothing wraps at 2^32: a
// rectangle whose far edge lies beyond 2^32 is one that does not fit, like any other. A
// bitmap describes ulHeight rows of ulBytesPerLine bytes from pBits; nothing outside them
// is ever touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/gradd.h"

namespace kv {

// origin + extent, taken in 64 bits.
inline std::uint64_t SpanEnd(ULONG origin, ULONG extent) { return std::uint64_t{origin} + extent; }

// The rectangle lies inside width x height.
inline bool RectInside(const BLTRECT &rect, ULONG width, ULONG height) {
  return SpanEnd(rect.ulXOrg, rect.ulXExt) <= width && SpanEnd(rect.ulYOrg, rect.ulYExt) <= height;
}

// A and B share a pixel; rectangles that only touch do not overlap.
inline bool RectsOverlap(const BLTRECT &a, const BLTRECT &b) {
  return SpanEnd(b.ulXOrg, b.ulXExt) > a.ulXOrg && SpanEnd(a.ulXOrg, a.ulXExt) > b.ulXOrg &&
         SpanEnd(b.ulYOrg, b.ulYExt) > a.ulYOrg && SpanEnd(a.ulYOrg, a.ulYExt) > b.ulYOrg;
}

// The pixels of a rectangle that already lies inside the bitmap's rows also lie inside each
// row's ulBytesPerLine bytes. An empty rectangle touches no pixel.
inline bool RectInsideRows(const BMAPINFO &bitmap, const BLTRECT &rect, ULONG bytesPerPixel) {
  if (rect.ulXExt == 0 || rect.ulYExt == 0) return true;
  return SpanEnd(rect.ulXOrg, rect.ulXExt) * bytesPerPixel <= bitmap.ulBytesPerLine;
}

// Every rectangle lies inside the bitmap, its rows included, and shares no pixel with any
// other: the check before pixels are rewritten in place, where a pixel met twice would come
// out wrong.
inline bool RectsInsideAndApart(const BMAPINFO &bitmap, const BLTRECT *rects, ULONG count,
                                ULONG bytesPerPixel) {
  for (ULONG i = 0; i < count; ++i) {
    if (!RectInside(rects[i], bitmap.ulWidth, bitmap.ulHeight)) return false;
    if (!RectInsideRows(bitmap, rects[i], bytesPerPixel)) return false;
    for (ULONG j = 0; j < i; ++j)
      if (RectsOverlap(rects[j], rects[i])) return false;
  }
  return true;
}

// Start of row y.
inline std::uint8_t *RowAt(const BMAPINFO &bitmap, ULONG y) {
  return bitmap.pBits + static_cast<std::size_t>(std::uint64_t{y} * bitmap.ulBytesPerLine);
}

// (origin + offset) mod 8, from 0 to 7 also when the sum is negative.
inline ULONG Mod8(LONG origin, ULONG offset) {
  return static_cast<ULONG>((std::int64_t{origin} + offset) & 7);
}

// Pixels are loaded and stored whole, one access of their own width, at any alignment.
inline ULONG LoadPixel32(const std::uint8_t *at) {
  ULONG pixel;
  std::memcpy(&pixel, at, sizeof pixel);
  return pixel;
}

inline void StorePixel32(std::uint8_t *at, ULONG pixel) { std::memcpy(at, &pixel, sizeof pixel); }

inline std::uint16_t LoadPixel16(const std::uint8_t *at) {
  std::uint16_t pixel;
  std::memcpy(&pixel, at, sizeof pixel);
  return pixel;
}

inline void StorePixel16(std::uint8_t *at, std::uint16_t pixel) {
  std::memcpy(at, &pixel, sizeof pixel);
}

}  // namespace kv
