#include "filter/bitblt_preprocess.h"

#include <cstdint>

#include "filter/destination_invert.h"
#include "filter/mono_pattern_staging.h"
#include "filter/pixel_warming.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

// White in the destination's own format, warmed.
ULONG WarmWhite(ULONG bpp, ULONG is555) {
  return WarmPixel(bpp == 32 ? 0xFFFFFF : 0xFFFF, bpp, is555);
}

// The pointer's XOR step: a monochrome memory source XORed onto a 32-bpp screen in one
// rectangle, not yet pointed at the staging bitmap.
bool IsMonoXorSource(const BITBLTINFO &blt, ULONG bpp) {
  const BMAPINFO *source = blt.pSrcBmapInfo;
  return blt.ulROP == ROP_SRCINVERT && blt.ulBltFlags == BF_SRC_USED && bpp == 32 &&
         blt.cBlits == 1 && blt.aptlSrcOrg != nullptr && blt.abrDst != nullptr &&
         source != nullptr && source != &Staging().stagingBitmap && source->ulBpp == 1 &&
         (source->ulType & BMAP_MEMORY);
}

bool IsPatternXor(const BITBLTINFO &blt) {
  return blt.ulROP == ROP_PATINVERT && (blt.ulBltFlags & BF_PAT_USED) &&
         !(blt.ulBltFlags & (BF_SRC_USED | BF_PAT_SOLID | BF_PAT_KEEP_COLOURS));
}

bool IsMonochrome(const BMAPINFO *bitmap) { return bitmap != nullptr && bitmap->ulBpp == 1; }

// Step 8: warms the colours the record carries, or counts the blit as skipped when its
// raster operation cannot be served by warming them.
void WarmCarriedColours(BITBLTINFO *blt, ULONG bpp, ULONG is555) {
  const ULONG flags = blt->ulBltFlags;
  const ULONG rop = blt->ulROP;
  ULONG *fields[kMaxColourFields];
  ULONG n = 0;
  bool skipped = false;

  // 1. Pattern colours.
  if (flags & BF_PAT_USED) {
    const bool monoPattern = IsMonochrome(blt->pPatBmapInfo);
    if (rop == ROP_PATCOPY || (rop == ROP_PATINVERT && ((flags & BF_PAT_SOLID) || monoPattern))) {
      if (flags & BF_PAT_SOLID) {
        fields[n++] = &blt->ulPatFGColor;
      } else if (!(flags & BF_PAT_KEEP_COLOURS) && monoPattern) {
        fields[n++] = &blt->ulPatFGColor;
        fields[n++] = &blt->ulPatBGColor;
      }
    } else {
      skipped = true;
    }
  }

  // 2. Colours of a monochrome source, which only a plain copy keeps meaningful.
  if (!skipped && (flags & BF_SRC_USED) && IsMonochrome(blt->pSrcBmapInfo)) {
    if (rop == ROP_SRCCOPY) {
      fields[n++] = &blt->ulSrcFGColor;
      fields[n++] = &blt->ulSrcBGColor;
    } else {
      skipped = true;
    }
  }

  // Skipped: counted and tallied; not even an already listed colour changes.
  if (skipped) {
    AddToCounter(counter::kRopSkip);
    TallySkippedRop(rop);
    return;
  }

  // 3. The colours the blit carries, warmed in place.
  if (n != 0)
    WarmColourList(Chain().bltColourCache, reinterpret_cast<std::uintptr_t>(blt), fields, n, bpp,
                   is555);
}

}  // namespace

void PreprocessBitBlt(BITBLTINFO *blt) {
  ChainState &s = Chain();
  const auto address = reinterpret_cast<std::uintptr_t>(blt);

  // 1. Put back a pending pattern rewrite, but only while the record still carries exactly
  //    what the rewrite wrote; either way it is no longer pending.
  if (address == s.patSavedBlit) {
    if (blt->ulROP == ROP_SRCCOPY && blt->ulBltFlags == s.patSavedNewFlags &&
        blt->pSrcBmapInfo == &Staging().stagingBitmap) {
      blt->ulROP = s.patSavedRop;
      blt->ulBltFlags = s.patSavedFlags;
      blt->pSrcBmapInfo = reinterpret_cast<BMAPINFO *>(s.patSavedSrcBmap);
      blt->aptlSrcOrg = reinterpret_cast<POINTL *>(s.patSavedSrcOrg);
    }
    s.patSavedBlit = 0;
  }

  // 2. Put back a pending invert rewrite, likewise.
  if (address == s.invSavedBlit) {
    if (blt->ulROP == ROP_PATINVERT && blt->ulBltFlags == s.invSavedNewFlags &&
        blt->ulPatFGColor == s.invWarmWhite && blt->ulPatBGColor == s.invWarmWhite) {
      blt->ulROP = s.invSavedRop;
      blt->ulBltFlags = s.invSavedFlags;
      blt->ulPatFGColor = s.invSavedPatFG;
      blt->ulPatBGColor = s.invSavedPatBG;
    }
    s.invSavedBlit = 0;
  }

  // 3. A record of another length is not ours to read.
  if (blt->ulLength != sizeof(BITBLTINFO)) return;

  // 4. Only screens of 16 or 32 bpp are warmed.
  ULONG bpp = 0, is555 = 0;
  if (!CheckDestination(blt->pDstBmapInfo, &bpp, &is555)) return;

  // 5. Destination invert: an XOR with solid warm white.
  if (blt->ulROP == ROP_DSTINVERT && !(blt->ulBltFlags & (BF_SRC_USED | BF_PAT_USED))) {
    // 5.1 Warm white in the screen's format.
    const ULONG warmWhite = WarmWhite(bpp, is555);
    // 5.2 What the record held, put back when the same record returns (step 2).
    s.invSavedBlit = address;
    s.invSavedRop = blt->ulROP;
    s.invSavedFlags = blt->ulBltFlags;
    s.invSavedPatFG = blt->ulPatFGColor;
    s.invSavedPatBG = blt->ulPatBGColor;
    // 5.3 The inversion becomes an XOR with a solid pattern of warm white.
    blt->ulROP = ROP_PATINVERT;
    blt->ulPatFGColor = warmWhite;
    blt->ulPatBGColor = warmWhite;
    blt->ulBltFlags |= BF_PAT_USED | BF_PAT_SOLID;
    // 5.4 Counted, and the rewritten flags kept to recognise the record on its return.
    AddToCounter(counter::kDstInvertToXor);
    s.invSavedNewFlags = blt->ulBltFlags;
    s.invWarmWhite = warmWhite;
    // 5.5 During software drawing the pixels can be prepared so that the XOR is exact.
    if (s.lastBlitSimulated == 1 && PreinvertDestination(blt, bpp, warmWhite, is555))
      AddToCounter(counter::kDstInvertExact);
    // 5.6 The rewrite stands either way; unprepared, the XOR inverts only approximately.
    return;
  }

  // 6. Monochrome XOR source: expanded into warm colours when it fits.
  if (IsMonoXorSource(*blt, bpp) && ExpandMonoSource(blt)) return;

  // 7. Patterned XOR: computed exactly when it can be.
  if (IsPatternXor(*blt) && StagePatternXor(blt, bpp)) {
    AddToCounter(counter::kPatXorExact);
    return;
  }

  // 8. Every other blit: its carried colours warmed.
  WarmCarriedColours(blt, bpp, is555);
}

}  // namespace kv
