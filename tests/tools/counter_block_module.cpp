// A module whose only export, ordinal 2, hands out a counter block with known contents,
// as a filter that has seen a bit of everything would: every line of the report has
// something to show. Built in variants:
//   KV_TEST_MAGIC       the magic word (default: this build's)
//   KV_TEST_NULL_BLOCK  ordinal 2 hands out no block at all
#include "common/client_exports.h"
#include "common/counter_words.h"
#include "platform/module_exports.h"

#ifndef KV_TEST_MAGIC
#define KV_TEST_MAGIC 0x4B320023
#endif

#ifdef KV_TEST_NULL_BLOCK
constexpr bool kHandsOutBlock = false;
#else
constexpr bool kHandsOutBlock = true;
#endif

namespace {

namespace counter = kv::counter;

ULONG gBlock[counter::kWords];

ULONG *FillBlock() {
  ULONG *w = gBlock;
  w[counter::kMagic] = KV_TEST_MAGIC;
  w[counter::kCmd + 0] = 1;
  w[counter::kCmd + 9] = 12;
  w[counter::kCmd + 23] = 0xFFFFFFFF;
  w[counter::kNoChain] = 3;
  w[counter::kXf] = 4;
  w[counter::kSkipMem] = 5;
  w[counter::kSkipBpp] = 6;
  w[counter::kLastDstBpp] = 16;
  w[counter::kLastDstType] = 0x101;
  w[counter::kGid] = 2;
  w[counter::kBltResult + 0] = 7;
  w[counter::kBltResult + 1] = 8;
  w[counter::kBltResult + 2] = 9;
  w[counter::kBltResult + 3] = 0xFFFFFFFF;
  w[counter::kRopSkip] = 10;
  w[counter::kMemSrcBpp + 1] = 11;
  w[counter::kMemSrcBpp + 24] = 12;
  w[counter::kMemSrcBpp + 32] = 13;  // also where depths above 32 count
  for (ULONG k = counter::kSrcConv; k <= counter::kPixels; ++k) w[k] = 14 + (k - counter::kSrcConv);
  // Pairs: one counted, one with a code but no count (not shown), one counted.
  w[counter::kSkippedRop + 0] = 0x5A;
  w[counter::kSkippedRop + 1] = 22;
  w[counter::kSkippedRop + 2] = 0x66;
  w[counter::kSkippedRop + 4] = 0x0F;
  w[counter::kSkippedRop + 5] = 23;
  w[counter::kReadBackUnwarmed] = 24;
  w[counter::kPtrXorToColour] = 25;
  w[counter::kDstInvertToXor] = 26;
  w[counter::kCfgEnabled] = 1;
  w[counter::kCfgR] = 90;
  w[counter::kCfgG] = 80;
  w[counter::kCfgB] = 70;
  w[counter::kCfgChanges] = 33;
  w[counter::kDstInvertExact] = 27;
  w[counter::kPatXorExact] = 28;
  w[counter::kExtSrcBits] = 29;
  w[counter::kFlipped] = 30;
  w[counter::kNoRectInside] = 31;
  // More samples counted than there are slots: only the slots are shown.
  w[counter::kSampleCount] = 10;
  for (ULONG i = 0; i < counter::kSampleMax; ++i) {
    ULONG *s = w + counter::kSamples + counter::kSampleWords * i;
    const ULONG sample[] = {100 + i, 50 + i, 400 + i, 1,     i - 3, 0 - i,
                            10 + i,  20 + i, 0x1004,  5 * i, i,     i + 1};
    for (ULONG j = 0; j < counter::kSampleWords; ++j) s[j] = sample[j];
  }
  w[counter::kVramSrc] = 32;
  w[counter::kVramSampleCount] = 7;
  for (ULONG i = 0; i < counter::kVramSampleMax; ++i) {
    ULONG *s = w + counter::kVramSamples + counter::kVramSampleWords * i;
    const ULONG sample[] = {640 + i,        480 + i,        2560 + i, 0x100 * i, 32,
                            0x10000000 + i, 0xA0000000 + i, i,        0xCC};
    for (ULONG j = 0; j < counter::kVramSampleWords; ++j) s[j] = sample[j];
  }
  return gBlock;
}

ULONG *GetCounters() {
  if (!kHandsOutBlock) return nullptr;
  static ULONG *const block = FillBlock();
  return block;
}

const kv::platform::ModuleExport kExports[] = {
    {kv::kOrdinalGetCounters, "KVGetCounters", reinterpret_cast<const void *>(&GetCounters)},
};

}  // namespace

extern "C" const kv::platform::ModuleExportTable KvModuleExportTable = {1, kExports};
