// The software blitter of the display driver: carries out a GHI_CMD_BITBLT record on the
// bitmaps it names. The general path applies the ternary raster operation pixel by pixel
// and is the definition; solid fills and plain copies have fast paths that must give the
// same pixels.
#pragma once

#include "common/gradd.h"

namespace kv::host {

enum class BlitPath { kFastest, kGeneralOnly };

// Per rectangle i of abrDst: the source pixel for destination pixel (x + c, y + r) is
// aptlSrcOrg[i] + (c, r); with BF_STRETCH, aptlSrcOrg points to a STRETCHRECORD whose source
// rectangle is stretched onto each destination rectangle by nearest pixel. Monochrome sources (1
// bpp, bit 7 leftmost) draw ulSrcFGColor for 1 bits and ulSrcBGColor for 0 bits. The pattern is
// ulPatFGColor when BF_PAT_SOLID is set, else the 8 x 8 monochrome pattern of pPatBmapInfo: bit 7 -
// ((c + px) mod 8) of the first byte of pattern row (r + py) mod 8, (px, py) = aptlPatOrg[i] (0, 0
// when absent), ulPatFGColor for 1 bits and ulPatBGColor for 0 bits. Colour sources of another
// format are converted to the destination's. Pixels outside the destination or the source are left
// alone. Returns RC_SUCCESS, RC_ERROR for a record that names missing bitmaps or arrays, or
// RC_UNSUPPORTED for bitmap formats the blitter does not draw.
ULONG DrawBitBlt(const BITBLTINFO &blt, BlitPath path = BlitPath::kFastest);

}  // namespace kv::host
