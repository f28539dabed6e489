// Records, command codes, result codes and flag names of the display driver chain, as the
// filter, the software display driver and the video manager exchange them. Field order and
// names are the chain's own; offsets the chain defines but this filter never reads are kept
// as reserved words, so that a 32-bit build has the chain's exact byte layout (pinned at the
// end of this file).
#pragma once

#include <cstddef>

#include "common/kv_types.h"

extern "C" {

typedef ULONG (*PFNHWENTRY)(ULONG gid, ULONG function, void *pIn, void *pOut);

struct POINTL {
  LONG x, y;
};

struct BLTRECT {
  ULONG ulXOrg, ulYOrg, ulXExt, ulYExt;  // x, y, width, height
};

struct BMAPINFO {
  ULONG ulLength, ulType, ulWidth, ulHeight, ulBpp, ulBytesPerLine;
  uint8_t *pBits;  // row y, top first, at pBits + y * ulBytesPerLine
};

struct BITBLTINFO {
  ULONG ulLength, ulBltFlags, cBlits, ulROP, ulReserved16, ulSrcFGColor, ulSrcBGColor, ulPatFGColor,
      ulPatBGColor, ulReserved36;
  BMAPINFO *pSrcBmapInfo, *pDstBmapInfo, *pPatBmapInfo;
  POINTL *aptlSrcOrg, *aptlPatOrg;
  BLTRECT *abrDst;
  ULONG ulReserved64, ulReserved68;
};

// The polygon record shares BITBLTINFO's prefix up to pPatBmapInfo; the drawing host
// appends its own fields after it.
struct POLYGONINFO {
  ULONG ulLength, ulFlags, ulReserved8, ulReserved12, ulReserved16, ulReserved20, ulReserved24,
      ulPatFGColor, ulPatBGColor, ulReserved36;
  BMAPINFO *pReserved40, *pDstBmapInfo, *pPatBmapInfo;
};

struct LINEINFO {
  ULONG ulLength, ulType, ulStyleMask, cLines, ulFGColor, ulBGColor, ulFGMix;
  BMAPINFO *pDstBmapInfo;
};

struct TEXTBLTINFO {
  ULONG ulLength, ulReserved4, ulReserved8, ulReserved12, ulReserved16, ulReserved20, ulFGColor,
      ulBGColor;
  BMAPINFO *pDstBmapInfo;
};

// A stretching blit's aptlSrcOrg points to this record instead of origin points: the source
// rectangle, then four words the drivers pass on unchanged.
struct STRETCHRECORD {
  LONG xSrc, ySrc;
  ULONG cxSrc, cySrc;
  ULONG aulPassedOn[4];
};

struct GDDINITIN {
  ULONG ulLength;
  PFNHWENTRY pfnChainedHWEntry;
};

struct GDDINITOUT {
  ULONG ulLength, cFunctionClasses;
};

struct CAPSINFO {
  ULONG ulLength;
  const char *pszFunctionClassID;
  ULONG ulFCFlags;
};

}  // extern "C"

// Command codes.
inline constexpr ULONG GHI_CMD_INIT = 0;
inline constexpr ULONG GHI_CMD_QUERYCAPS = 4;
inline constexpr ULONG GHI_CMD_QUERYMODES = 5;
inline constexpr ULONG GHI_CMD_BITBLT = 8;
inline constexpr ULONG GHI_CMD_LINE = 9;
inline constexpr ULONG GHI_CMD_MOVEPTR = 10;
inline constexpr ULONG GHI_CMD_SETPTR = 11;
inline constexpr ULONG GHI_CMD_SHOWPTR = 12;
inline constexpr ULONG GHI_CMD_TEXT = 18;
inline constexpr ULONG GHI_CMD_USERCAPS = 19;
inline constexpr ULONG GHI_CMD_POLYGON = 20;

// Result codes.
inline constexpr ULONG RC_SUCCESS = 0;
inline constexpr ULONG RC_SIMULATE = 1;
inline constexpr ULONG RC_UNSUPPORTED = 2;
inline constexpr ULONG RC_ERROR = 3;

// BMAPINFO ulType bits.
inline constexpr ULONG BMAP_MEMORY = 0x1;             // clear: video memory
inline constexpr ULONG BMAP_NO_DIRECT_ACCESS = 0x10;  // pixels the filter must leave alone
inline constexpr ULONG BMAP_555 = 0x100;              // 16-bit pixels are 1-5-5-5, else 5-6-5
// Source types whose pixels the filter never converts: BMAP_NO_DIRECT_ACCESS with the
// further bits 0x20, 0x40, 0x80, 0x10000000 and 0x20000000.
inline constexpr ULONG BMAP_TYPES_NOT_CONVERTED = 0x300000F0;

// BITBLTINFO ulBltFlags bits.
inline constexpr ULONG BF_SRC_USED = 0x04;
inline constexpr ULONG BF_PAT_USED = 0x08;
// Forward: the source background colour is warmed too. Read-back: not converted.
inline constexpr ULONG BF_SRC_BACKGROUND = 0x10;
inline constexpr ULONG BF_PAT_SOLID = 0x80;
// With BF_PAT_SOLID clear: the pattern's colours stay as they are.
inline constexpr ULONG BF_PAT_KEEP_COLOURS = 0x100;
inline constexpr ULONG BF_SRC_CONVERT = 0x1000;
inline constexpr ULONG BF_FLIP_X = 0x4000;
inline constexpr ULONG BF_FLIP_Y = 0x8000;
inline constexpr ULONG BF_STRETCH = 0x400000;  // aptlSrcOrg points to a STRETCHRECORD
// Flags under which a source is never converted: BF_PAT_USED with the further bits 0x10000,
// 0x40000, 0x80000 and 0x100000.
inline constexpr ULONG BF_FLAGS_NOT_CONVERTED = 0x1D0008;

// Raster operations by their usual names: D destination, P pattern, S source.
inline constexpr ULONG ROP_DSTINVERT = 0x55;
inline constexpr ULONG ROP_PATINVERT = 0x5A;  // pattern XOR destination
inline constexpr ULONG ROP_SRCINVERT = 0x66;  // source XOR destination
inline constexpr ULONG ROP_SRCAND = 0x88;     // source AND destination
inline constexpr ULONG ROP_PATAND = 0xA0;     // pattern AND destination
inline constexpr ULONG ROP_SRCCOPY = 0xCC;
inline constexpr ULONG ROP_SRCPAINT = 0xEE;  // source OR destination
inline constexpr ULONG ROP_PATCOPY = 0xF0;
inline constexpr ULONG ROP_WHITENESS = 0xFF;  // every bit set

// The stretch record behind a BF_STRETCH blit's aptlSrcOrg.
inline STRETCHRECORD *StretchRecordOf(const BITBLTINFO &blt) {
  return reinterpret_cast<STRETCHRECORD *>(blt.aptlSrcOrg);
}
inline void SetStretchRecord(BITBLTINFO &blt, STRETCHRECORD *record) {
  blt.aptlSrcOrg = reinterpret_cast<POINTL *>(record);
}

// The chain's byte layout. On 32-bit x86 every offset and size is the chain's own; on
// 64-bit the same fields keep their order with natural alignment.
#define KV_ASSERT_OFFSET(record, field, offset32) \
  static_assert(sizeof(void *) != 4 || offsetof(record, field) == (offset32), #record "." #field)

KV_ASSERT_OFFSET(GDDINITIN, pfnChainedHWEntry, 4);
KV_ASSERT_OFFSET(GDDINITOUT, ulLength, 0);
KV_ASSERT_OFFSET(GDDINITOUT, cFunctionClasses, 4);
KV_ASSERT_OFFSET(CAPSINFO, ulLength, 0);
KV_ASSERT_OFFSET(CAPSINFO, pszFunctionClassID, 4);
KV_ASSERT_OFFSET(CAPSINFO, ulFCFlags, 8);
KV_ASSERT_OFFSET(BITBLTINFO, ulLength, 0);
KV_ASSERT_OFFSET(BITBLTINFO, ulBltFlags, 4);
KV_ASSERT_OFFSET(BITBLTINFO, cBlits, 8);
KV_ASSERT_OFFSET(BITBLTINFO, ulROP, 12);
KV_ASSERT_OFFSET(BITBLTINFO, ulSrcFGColor, 20);
KV_ASSERT_OFFSET(BITBLTINFO, ulSrcBGColor, 24);
KV_ASSERT_OFFSET(BITBLTINFO, ulPatFGColor, 28);
KV_ASSERT_OFFSET(BITBLTINFO, ulPatBGColor, 32);
KV_ASSERT_OFFSET(BITBLTINFO, pSrcBmapInfo, 40);
KV_ASSERT_OFFSET(BITBLTINFO, pDstBmapInfo, 44);
KV_ASSERT_OFFSET(BITBLTINFO, pPatBmapInfo, 48);
KV_ASSERT_OFFSET(BITBLTINFO, aptlSrcOrg, 52);
KV_ASSERT_OFFSET(BITBLTINFO, aptlPatOrg, 56);
KV_ASSERT_OFFSET(BITBLTINFO, abrDst, 60);
KV_ASSERT_OFFSET(BMAPINFO, ulLength, 0);
KV_ASSERT_OFFSET(BMAPINFO, ulType, 4);
KV_ASSERT_OFFSET(BMAPINFO, ulWidth, 8);
KV_ASSERT_OFFSET(BMAPINFO, ulHeight, 12);
KV_ASSERT_OFFSET(BMAPINFO, ulBpp, 16);
KV_ASSERT_OFFSET(BMAPINFO, ulBytesPerLine, 20);
KV_ASSERT_OFFSET(BMAPINFO, pBits, 24);
KV_ASSERT_OFFSET(BLTRECT, ulXExt, 8);
KV_ASSERT_OFFSET(BLTRECT, ulYExt, 12);
KV_ASSERT_OFFSET(POINTL, y, 4);
KV_ASSERT_OFFSET(LINEINFO, ulFGColor, 16);
KV_ASSERT_OFFSET(LINEINFO, ulBGColor, 20);
KV_ASSERT_OFFSET(LINEINFO, pDstBmapInfo, 28);
KV_ASSERT_OFFSET(TEXTBLTINFO, ulFGColor, 24);
KV_ASSERT_OFFSET(TEXTBLTINFO, ulBGColor, 28);
KV_ASSERT_OFFSET(TEXTBLTINFO, pDstBmapInfo, 32);
KV_ASSERT_OFFSET(POLYGONINFO, ulFlags, 4);
KV_ASSERT_OFFSET(POLYGONINFO, ulPatFGColor, 28);
KV_ASSERT_OFFSET(POLYGONINFO, ulPatBGColor, 32);
KV_ASSERT_OFFSET(POLYGONINFO, pDstBmapInfo, 44);
KV_ASSERT_OFFSET(POLYGONINFO, pPatBmapInfo, 48);
#undef KV_ASSERT_OFFSET

static_assert(sizeof(POINTL) == 8 && sizeof(BLTRECT) == 16);
static_assert(sizeof(BITBLTINFO) == (sizeof(void *) == 4 ? 72 : 96));
static_assert(sizeof(BMAPINFO) == (sizeof(void *) == 4 ? 28 : 32));
static_assert(sizeof(CAPSINFO) == (sizeof(void *) == 4 ? 12 : 24));
static_assert(sizeof(GDDINITOUT) == 8);
static_assert(sizeof(STRETCHRECORD) == 32);
