// Colour arithmetic shared by the drawing paths: warming one pixel value, warming the
// colour fields of a drawing record once, tallying raster operations left alone, and
// deciding whether a destination is a screen the filter warms.
#pragma once

#include <cstdint>

#include "common/gradd.h"
#include "filter/shared_state.h"

namespace kv {

inline constexpr ULONG kMaxColourFields = 4;

struct Percentages {
  ULONG red, green, blue;
};

// pctR, pctG and pctB as they are now.
Percentages LoadPercentages();

// Scales each channel by its percentage, rounding down. bpp 32 is 8-8-8 in bits 0-23;
// any other bpp is 16-bit, 1-5-5-5 when is555 is set, else 5-6-5. Bits outside the
// channels (32 bpp: 24-31; 1-5-5-5: 15 and up; 5-6-5: 16 and up) stay as they are.
ULONG ScalePixel(ULONG value, ULONG bpp, ULONG is555, const Percentages &pct);

// ScalePixel with the current percentages.
ULONG WarmPixel(ULONG value, ULONG bpp, ULONG is555);

// Warms fields[0..n) in place unless the cache shows they already hold what the filter
// wrote into the record at `key` last time.
void WarmColourList(ColourCache &cache, std::uintptr_t key, ULONG *const fields[], ULONG n,
                    ULONG bpp, ULONG is555);

// Counts rop in the first eight distinct codes seen; a ninth distinct code is dropped.
void TallySkippedRop(ULONG rop);

// 1 when the bitmap is a screen of 16 or 32 bpp (bpp and is555 then written), else 0.
ULONG CheckDestination(const BMAPINFO *bitmap, ULONG *bpp, ULONG *is555);

}  // namespace kv
