/*
 * Scales the colours of pixel values by percentages read from the shared block, and keeps a
 * drawing record from being scaled twice. CheckDestination yields the bpp and is555 that the
 * scaling functions take. Outcomes are tallied in the shared counter words.
 */
#include "filter/pixel_warming.h"

#include "filter/screen_format.h"

namespace kv {

Percentages LoadPercentages() {
  const SharedBlock &s = Shared();
  return {LoadShared(s.pctR), LoadShared(s.pctG), LoadShared(s.pctB)};
}

ULONG ScalePixel(ULONG value, ULONG bpp, ULONG is555, const Percentages &pct) {
  const ScreenFormat &format = ScreenFormatOf(bpp, is555);
  const ULONG channelPct[3] = {pct.red, pct.green, pct.blue};
  ULONG result = value & format.keptBits;
  for (int i = 0; i < 3; ++i) {
    const ColourField &f = format.fields[i];
    // Multiplying before dividing keeps the precision. 5-6-5 value 0xFFFF at 100/85/65: red 31,
    // green 63 * 85 / 100 = 53, blue 31 * 65 / 100 = 20, giving 0xFEB4.
    result |= ((value >> f.shift & f.mask) * channelPct[i] / 100) << f.shift;
  }
  return result;
}

ULONG WarmPixel(ULONG value, ULONG bpp, ULONG is555) {
  return ScalePixel(value, bpp, is555, LoadPercentages());
}

void WarmColourList(ColourCache &cache, std::uintptr_t key, ULONG *const fields[], ULONG n,
                    ULONG bpp, ULONG is555) {
  // The address alone proves nothing, as a caller may refill the same record with new colours; so
  // every value is compared too. n must not exceed the cache's four values.
  bool alreadyConverted = cache.key == key && cache.count == n;
  for (ULONG i = 0; alreadyConverted && i < n; ++i)
    alreadyConverted = *fields[i] == cache.values[i];
  if (alreadyConverted) return;

  for (ULONG i = 0; i < n; ++i) {
    *fields[i] = WarmPixel(*fields[i], bpp, is555);
    cache.values[i] = *fields[i];
  }
  cache.key = key;
  cache.count = n;
  AddToCounter(counter::kXf);
}

void TallySkippedRop(ULONG rop) {
  for (ULONG pair = 0; pair < counter::kSkippedRopPairs; ++pair) {
    const ULONG ropWord = counter::kSkippedRop + 2 * pair;
    const ULONG countWord = ropWord + 1;
    const ULONG count = ReadCounter(countWord);
    // A zero count marks a free pair. Pairs fill in order, so rop cannot be in a later one.
    if (count == 0) {
      SetCounter(ropWord, rop);
      SetCounter(countWord, 1);
      return;
    }
    if (ReadCounter(ropWord) == rop) {
      SetCounter(countWord, count + 1);
      return;
    }
  }
}

ULONG CheckDestination(const BMAPINFO *bitmap, ULONG *bpp, ULONG *is555) {
  if (bitmap == nullptr) return 0;
  // Recorded before the checks, so rejected bitmaps show up as well.
  SetCounter(counter::kLastDstType, bitmap->ulType);
  SetCounter(counter::kLastDstBpp, bitmap->ulBpp);
  if (bitmap->ulType & BMAP_MEMORY) {
    AddToCounter(counter::kSkipMem);
    return 0;
  }
  if (bitmap->ulBpp != 16 && bitmap->ulBpp != 32) {
    AddToCounter(counter::kSkipBpp);
    return 0;
  }
  *bpp = bitmap->ulBpp;
  *is555 = (bitmap->ulType & BMAP_555) ? 1 : 0;
  return 1;
}

}  // namespace kv
