#include "filter/pixel_warming.h"

namespace kv {
namespace {

struct ChannelLayout {
  ULONG redShift, greenShift, blueShift;
  ULONG redMask, greenMask, blueMask;  // after shifting down
  ULONG keptBits;
};

constexpr ChannelLayout kLayout32{16, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF000000};
constexpr ChannelLayout kLayout565{11, 5, 0, 0x1F, 0x3F, 0x1F, 0xFFFF0000};
constexpr ChannelLayout kLayout555{10, 5, 0, 0x1F, 0x1F, 0x1F, 0xFFFF8000};

ULONG Scale(ULONG value, ULONG shift, ULONG mask, ULONG pct) {
  return ((value >> shift & mask) * pct / 100) << shift;
}

}  // namespace

Percentages LoadPercentages() {
  const SharedBlock &s = Shared();
  return {LoadShared(s.pctR), LoadShared(s.pctG), LoadShared(s.pctB)};
}

ULONG ScalePixel(ULONG value, ULONG bpp, ULONG is555, const Percentages &pct) {
  const ChannelLayout &layout = bpp == 32 ? kLayout32 : is555 ? kLayout555 : kLayout565;
  return (value & layout.keptBits) | Scale(value, layout.redShift, layout.redMask, pct.red) |
         Scale(value, layout.greenShift, layout.greenMask, pct.green) |
         Scale(value, layout.blueShift, layout.blueMask, pct.blue);
}

ULONG WarmPixel(ULONG value, ULONG bpp, ULONG is555) {
  return ScalePixel(value, bpp, is555, LoadPercentages());
}

void WarmColourList(ColourCache &cache, std::uintptr_t key, ULONG *const fields[], ULONG n,
                    ULONG bpp, ULONG is555) {
  bool alreadyConverted = cache.key == key && cache.count == n;
  for (ULONG i = 0; alreadyConverted && i < n; ++i) alreadyConverted = *fields[i] == cache.values[i];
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
