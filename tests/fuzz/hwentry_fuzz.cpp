// Drawing commands built from the fuzzer's bytes go through HWEntry to a driver that checks
// what the filter hands it. Every bitmap is allocated exactly as large as its record says
// (ulBytesPerLine x ulHeight bytes) and every array exactly as long as its count, so the
// sanitizers see any byte the filter touches outside them. Words are drawn near 0, near 2^31
// and near 2^32 as often as anywhere else; night mode is on or off; records come again,
// changed or not; the staging copy itself can be the source.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/client_exports.h"
#include "common/gradd.h"
#include "filter/chain_entry.h"
#include "filter/shared_state.h"

namespace {

using namespace kv;

constexpr ULONG kOwnGid = 7;
ULONG gDriverAnswer = RC_SUCCESS;
// What the caller put into the blit record being sent: only what the filter put there in
// their place is checked.
const BMAPINFO *gCallerSource = nullptr;
const POINTL *gCallerOrigins = nullptr;

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "filter handed the driver %s\n", what);
  std::abort();
}

// The staging copy the filter describes must lie inside the staging area.
void CheckStagedRecord(const BITBLTINFO &blt) {
  StagingArea &staging = Staging();
  if (blt.pSrcBmapInfo == &staging.stagingBitmap && blt.pSrcBmapInfo != gCallerSource) {
    const BMAPINFO &bitmap = staging.stagingBitmap;
    if (bitmap.pBits != staging.stagingPixels) Fail("a staging bitmap with foreign pixels");
    if (std::uint64_t{bitmap.ulBytesPerLine} * bitmap.ulHeight > kStagingPixelBytes)
      Fail("a staging bitmap larger than the staging area");
    if (std::uint64_t{bitmap.ulWidth} * bitmap.ulBpp > std::uint64_t{bitmap.ulBytesPerLine} * 8)
      Fail("a staging bitmap whose rows exceed its stride");
  }
  if (blt.aptlSrcOrg == staging.stagingOrigins && blt.aptlSrcOrg != gCallerOrigins &&
      blt.cBlits > kStagingOriginCount)
    Fail("more staged origins than the staging area holds");
}

// Sends the blit as the caller filled it, remembered for the driver's check.
void SendBlit(ULONG gid, BITBLTINFO *blt) {
  gCallerSource = blt->pSrcBmapInfo;
  gCallerOrigins = blt->aptlSrcOrg;
  HWEntry(gid, GHI_CMD_BITBLT, blt, nullptr);
}

ULONG RecordingDriver(ULONG, ULONG function, void *pIn, void *) {
  if (function == GHI_CMD_BITBLT && pIn != nullptr)
    CheckStagedRecord(*static_cast<BITBLTINFO *>(pIn));
  return gDriverAnswer;
}

// A 32-bit word, near one of the edges as often as anywhere.
ULONG Word(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<ULONG>(0, 80);
    case 1:
      return 0xFFFFFFFFu - in.ConsumeIntegralInRange<ULONG>(0, 80);
    case 2:
      return 0x7FFFFFC0u + in.ConsumeIntegralInRange<ULONG>(0, 0x80);
    default:
      return in.ConsumeIntegral<ULONG>();
  }
}

// Everything an input allocates, freed when it is done.
struct Arena {
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;

  template <typename T>
  T *Array(std::size_t count) {
    auto block = std::make_unique<std::uint8_t[]>(count * sizeof(T));
    T *items = reinterpret_cast<T *>(block.get());
    blocks.push_back(std::move(block));
    return items;
  }
};

BMAPINFO *Bitmap(FuzzedDataProvider &in, Arena &arena) {
  static constexpr ULONG kDepths[] = {1, 8, 15, 16, 24, 32};
  BMAPINFO *bitmap = arena.Array<BMAPINFO>(1);
  bitmap->ulLength = in.ConsumeBool() ? sizeof(BMAPINFO) : Word(in);
  bitmap->ulType =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<ULONG>(0, 0x1FF) : in.ConsumeIntegral<ULONG>();
  bitmap->ulWidth = in.ConsumeBool() ? in.ConsumeIntegralInRange<ULONG>(0, 80) : Word(in);
  bitmap->ulHeight = in.ConsumeIntegralInRange<ULONG>(0, 64);
  bitmap->ulBpp = in.ConsumeBool() ? in.PickValueInArray(kDepths) : Word(in);
  bitmap->ulBytesPerLine = in.ConsumeIntegralInRange<ULONG>(0, 400);
  const std::size_t bytes = std::size_t{bitmap->ulBytesPerLine} * bitmap->ulHeight;
  bitmap->pBits =
      in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : arena.Array<std::uint8_t>(bytes);
  if (bitmap->pBits != nullptr)
    for (std::size_t i = 0; i < bytes; ++i) bitmap->pBits[i] = in.ConsumeIntegral<std::uint8_t>();
  return bitmap;
}

template <typename T>
T *Points(FuzzedDataProvider &in, Arena &arena, std::size_t count) {
  T *points = arena.Array<T>(count);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t w = 0; w < sizeof(T) / 4; ++w) {
      const ULONG word = Word(in);
      std::memcpy(reinterpret_cast<std::uint8_t *>(&points[i]) + 4 * w, &word, 4);
    }
  return points;
}

BITBLTINFO *Blit(FuzzedDataProvider &in, Arena &arena) {
  // clang-format off
  static constexpr ULONG kRops[] = {ROP_DSTINVERT, ROP_PATINVERT, ROP_SRCINVERT, ROP_SRCCOPY,
                                    ROP_SRCPAINT,  ROP_PATCOPY,   ROP_SRCAND,    ROP_PATAND};
  static constexpr ULONG kFlags[] = {BF_SRC_USED, BF_PAT_USED, BF_PAT_SOLID, BF_PAT_KEEP_COLOURS,
                                     BF_SRC_BACKGROUND, BF_SRC_CONVERT, BF_FLIP_X, BF_FLIP_Y,
                                     BF_STRETCH};
  StagingArea &staging = Staging();
  BITBLTINFO *blt = arena.Array<BITBLTINFO>(1);
  std::memset(blt, 0, sizeof *blt);
  blt->ulLength = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? Word(in) : sizeof(BITBLTINFO);
  if (in.ConsumeBool()) {
    for (ULONG flag : kFlags)
      if (in.ConsumeBool()) blt->ulBltFlags |= flag;
  } else {
    blt->ulBltFlags = in.ConsumeIntegral<ULONG>();
  }
  const bool small = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  blt->cBlits = small ? in.ConsumeIntegralInRange<ULONG>(0, 70) : Word(in);
  // Arrays as long as the count says, up to what an input can describe.
  const std::size_t count = std::min<ULONG>(blt->cBlits, 128);
  blt->ulROP = in.ConsumeBool() ? in.PickValueInArray(kRops) : in.ConsumeIntegral<ULONG>();
  blt->ulSrcFGColor = Word(in);
  blt->ulSrcBGColor = Word(in);
  blt->ulPatFGColor = Word(in);
  blt->ulPatBGColor = Word(in);
  blt->pDstBmapInfo = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : Bitmap(in, arena);
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: blt->pSrcBmapInfo = nullptr; break;
    case 1: blt->pSrcBmapInfo = blt->pDstBmapInfo; break;
    case 2: blt->pSrcBmapInfo = &staging.stagingBitmap; break;
    default: blt->pSrcBmapInfo = Bitmap(in, arena); break;
  }
  blt->pPatBmapInfo = in.ConsumeBool() ? nullptr : Bitmap(in, arena);
  // A stretching blit's origins are a stretch record, as its flag says; others a point per
  // rectangle. Either may be the staging area's own.
  const bool stretch = (blt->ulBltFlags & BF_STRETCH) != 0;
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: blt->aptlSrcOrg = nullptr; break;
    case 1:
      if (stretch) SetStretchRecord(*blt, &staging.stagingStretchRect);
      else blt->aptlSrcOrg = staging.stagingOrigins;
      break;
    default:
      if (stretch) SetStretchRecord(*blt, Points<STRETCHRECORD>(in, arena, 1));
      else blt->aptlSrcOrg = Points<POINTL>(in, arena, count);
      break;
  }
  blt->aptlPatOrg = in.ConsumeBool() ? nullptr : Points<POINTL>(in, arena, count);
  blt->abrDst = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : Points<BLTRECT>(in, arena, count);
  return blt;
}

// A line, text or polygon record: colours and a destination.
template <typename Record>
Record *ColourRecord(FuzzedDataProvider &in, Arena &arena) {
  Record *record = arena.Array<Record>(1);
  for (std::size_t w = 0; w < sizeof(Record) / 4; ++w) {
    const ULONG word = Word(in);
    std::memcpy(reinterpret_cast<std::uint8_t *>(record) + 4 * w, &word, 4);
  }
  record->ulLength = in.ConsumeBool() ? sizeof(Record) : Word(in);
  record->pDstBmapInfo = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : Bitmap(in, arena);
  if constexpr (requires { record->pPatBmapInfo; }) {
    record->pReserved40 = nullptr;
    record->pPatBmapInfo = in.ConsumeBool() ? nullptr : Bitmap(in, arena);
  }
  return record;
}

// The chain's working state from its initial values, and the filter initialised by it.
void StartChain(ChainData &chain) {
  std::memset(&chain.chainState, 0, sizeof chain.chainState);
  FillInitialChainData(chain);
  GDDINITIN initIn{sizeof(GDDINITIN), &RecordingDriver};
  // clang-format on
  GDDINITOUT initOut{sizeof(GDDINITOUT), 0};
  HWEntry(kOwnGid, GHI_CMD_INIT, &initIn, &initOut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static SharedBlock *shared = [] {
    auto *block = new SharedBlock();
    FillInitialSharedBlock(*block);
    return block;
  }();
  static ChainData *chain = new ChainData();
  BindFilterData(shared, chain);
  StartChain(*chain);

  FuzzedDataProvider in(data, size);
  KVSetConfig(in.ConsumeIntegralInRange<ULONG>(0, 2), Word(in), Word(in), Word(in));
  Arena arena;
  while (in.remaining_bytes() > 0) {
    gDriverAnswer = in.ConsumeIntegralInRange<ULONG>(0, 4);
    const ULONG gid = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? kOwnGid : Word(in);
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        HWEntry(gid, GHI_CMD_LINE, ColourRecord<LINEINFO>(in, arena), nullptr);
        break;
      case 1:
        HWEntry(gid, GHI_CMD_TEXT, ColourRecord<TEXTBLTINFO>(in, arena), nullptr);
        break;
      case 2:
        HWEntry(gid, GHI_CMD_POLYGON, ColourRecord<POLYGONINFO>(in, arena), nullptr);
        break;
      case 3: {
        // Queries, pointer commands and codes without records of their own: two words in,
        // a capabilities record out.
        // clang-format off
        static constexpr ULONG kOthers[] = {GHI_CMD_QUERYCAPS, GHI_CMD_QUERYMODES, GHI_CMD_USERCAPS,
                                            GHI_CMD_MOVEPTR,   GHI_CMD_SETPTR,     GHI_CMD_SHOWPTR,
                                            1, 2, 3, 6, 7, 23, 24, 25, 0xFFFFFFFF};
        // clang-format on
        ULONG *words = Points<ULONG>(in, arena, 2);
        HWEntry(gid, in.PickValueInArray(kOthers), in.ConsumeBool() ? words : nullptr,
                in.ConsumeBool() ? Points<CAPSINFO>(in, arena, 1) : nullptr);
        break;
      }
      default: {
        BITBLTINFO *blt = Blit(in, arena);
        SendBlit(gid, blt);
        // The same record again: as the filter left it, or with one word changed.
        if (in.ConsumeBool()) {
          if (in.ConsumeBool()) {
            // Any word but cBlits, which the arrays' lengths follow.
            std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, 8);
            if (at >= 2) ++at;
            const ULONG stretch = blt->ulBltFlags & BF_STRETCH;
            const ULONG word = Word(in);
            std::memcpy(reinterpret_cast<std::uint8_t *>(blt) + 4 * at, &word, 4);
            blt->ulBltFlags =
                (blt->ulBltFlags & ~BF_STRETCH) | stretch;  // still what aptlSrcOrg holds
          }
          SendBlit(gid, blt);
        }
        break;
      }
    }
  }
  // Records of this input are freed now; the chain forgets them before the next input.
  BindFilterData(nullptr, nullptr);
  return 0;
}
