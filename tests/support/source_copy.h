// The record of a source copy of one rectangle, the blit that the filter converts most.
#pragma once

#include "common/gradd.h"

namespace kv::test {

inline BITBLTINFO SourceCopy(BMAPINFO &src, BMAPINFO &dst, POINTL &origin, BLTRECT &rect,
                             ULONG flags = BF_SRC_USED) {
  BITBLTINFO blit{};
  blit.ulLength = sizeof(BITBLTINFO);
  blit.ulBltFlags = flags;
  blit.cBlits = 1;
  blit.ulROP = ROP_SRCCOPY;
  blit.pSrcBmapInfo = &src;
  blit.pDstBmapInfo = &dst;
  blit.aptlSrcOrg = &origin;
  blit.abrDst = &rect;
  return blit;
}

}  // namespace kv::test
