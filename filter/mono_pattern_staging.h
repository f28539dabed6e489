// Two XOR blits the filter prepares in the staging area before the driver sees them. A
// monochrome source XORed onto a 32-bpp screen (the pointer's XOR step) becomes a source of
// warm colours. An XOR with a monochrome 8 x 8 pattern (focus rectangles) is, during software
// drawing, computed exactly from the screen's pixels and becomes a plain copy.
#pragma once

#include "common/gradd.h"

namespace kv {

inline constexpr ULONG kMaxMonoExtent = 256;
inline constexpr ULONG kMaxPatternRects = 16;

// For a one-rectangle source XOR from a monochrome memory bitmap onto a 32-bpp screen.
// 1 when the record now takes its source from the staging bitmap; 0, with nothing
// changed, when declined.
ULONG ExpandMonoSource(BITBLTINFO *blt);

// For a pattern XOR onto an accepted screen destination of bpp bits per pixel. 1 when the
// record is now a copy from the staging bitmap (saved for the put-back); 0, with nothing
// changed, when declined.
ULONG StagePatternXor(BITBLTINFO *blt, ULONG bpp);

}  // namespace kv
