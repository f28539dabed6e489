// Drawing records as the host hands them to the chain: the chain's own record first, so
// that &record.info is what every driver receives as pIn, and the fields only the host and
// its display driver use appended after it.
#pragma once

#include "common/gradd.h"

namespace kv::host {

// GHI_CMD_LINE: a polyline through cPoints points in ulFGColor. ulFGMix is a ternary raster
// operation with the line colour as the pattern (0xF0 overpaints, 0x5A XORs); 0 overpaints.
struct HostLine {
  LINEINFO info;
  ULONG cPoints;
  const POINTL *aptlPoints;
};

// GHI_CMD_TEXT: the 1 bits of a 1-bpp glyph mask drawn in ulFGColor with the mask's top left
// corner at (x, y); its 0 bits in ulBGColor when fOpaque is set, else left alone.
struct HostText {
  TEXTBLTINFO info;
  LONG x, y;
  const BMAPINFO *pGlyphMask;
  ULONG fOpaque;
};

// GHI_CMD_POLYGON: the polygon through cPoints vertices filled by the even-odd rule,
// pixels whose centres lie inside. With BF_PAT_SOLID the fill is ulPatFGColor; otherwise the
// 8 x 8 monochrome pattern of pPatBmapInfo, aligned to the bitmap's origin moved by
// ptlPatOrg, in ulPatFGColor (1 bits) and ulPatBGColor (0 bits).
struct HostPolygon {
  POLYGONINFO info;
  ULONG cPoints;
  const POINTL *aptlPoints;
  POINTL ptlPatOrg;
};

// GHI_CMD_MOVEPTR: the new hot spot position. GHI_CMD_SHOWPTR: fShow. GHI_CMD_SETPTR: the
// shape, an AND mask and an XOR mask of 1 bpp, the hot spot inside them.
struct HostPointerShape {
  const BMAPINFO *pAndMask;
  const BMAPINFO *pXorMask;
  POINTL ptlHotSpot;
};

}  // namespace kv::host
