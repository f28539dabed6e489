// Word indices of the counter block: the one fixed layout of the filter's state,
// read word by word by the diagnostic tool and the control panel.
#pragma once

#include <atomic>

#include "common/kv_types.h"

namespace kv::counter {

inline constexpr ULONG kWords = 218;
inline constexpr ULONG kMagicValue = 0x4B320023;

inline constexpr ULONG kMagic = 0;
inline constexpr ULONG kCmd = 1;  // kCmd + command code, for codes below kCmdCount
inline constexpr ULONG kCmdCount = 24;
inline constexpr ULONG kNoChain = 25;
inline constexpr ULONG kXf = 26;
inline constexpr ULONG kSkipMem = 27;
inline constexpr ULONG kSkipBpp = 28;
inline constexpr ULONG kLastDstBpp = 29;
inline constexpr ULONG kLastDstType = 30;
inline constexpr ULONG kGid = 31;
inline constexpr ULONG kBltResult = 32;  // + (rc & 3): ok, simulate, unsupp, error
inline constexpr ULONG kRopSkip = 36;
inline constexpr ULONG kMemSrcBpp = 37;  // + source bpp 0..32
inline constexpr ULONG kMemSrcBppLast = 69;
inline constexpr ULONG kSrcConv = 70;
inline constexpr ULONG kSkipRop = 71;
inline constexpr ULONG kSkipFlag = 72;
inline constexpr ULONG kTooBig = 73;
inline constexpr ULONG kMany = 74;
inline constexpr ULONG kClipped = 75;
inline constexpr ULONG kStretch = 76;
inline constexpr ULONG kPixels = 77;
inline constexpr ULONG kSkippedRop = 78;  // 8 pairs (rop, count)
inline constexpr ULONG kSkippedRopPairs = 8;
inline constexpr ULONG kReadBackUnwarmed = 94;
inline constexpr ULONG kPtrXorToColour = 95;
inline constexpr ULONG kDstInvertToXor = 96;
inline constexpr ULONG kCfgEnabled = 97;
inline constexpr ULONG kCfgR = 98;
inline constexpr ULONG kCfgG = 99;
inline constexpr ULONG kCfgB = 100;
inline constexpr ULONG kCfgChanges = 101;
inline constexpr ULONG kDstInvertExact = 102;
inline constexpr ULONG kPatXorExact = 103;
inline constexpr ULONG kExtSrcBits = 104;
inline constexpr ULONG kFlipped = 105;
inline constexpr ULONG kNoRectInside = 106;
inline constexpr ULONG kSampleCount = 107;
inline constexpr ULONG kSamples = 108;  // sample i at kSamples + kSampleWords * i
inline constexpr ULONG kSampleWords = 12;
inline constexpr ULONG kSampleMax = 6;
inline constexpr ULONG kVramSrc = 180;
inline constexpr ULONG kVramSampleCount = 181;
inline constexpr ULONG kVramSamples = 182;  // sample i at kVramSamples + kVramSampleWords * i
inline constexpr ULONG kVramSampleWords = 9;
inline constexpr ULONG kVramSampleMax = 4;

static_assert(kSamples + kSampleWords * kSampleMax == kVramSrc);
static_assert(kVramSamples + kVramSampleWords * kVramSampleMax == kWords);
static_assert(kSkippedRop + 2 * kSkippedRopPairs == kReadBackUnwarmed);

// A word of a counter block that another process writes while it is read: one relaxed
// atomic load.
inline ULONG LoadCounterWord(const ULONG *block, ULONG k) {
  return std::atomic_ref<ULONG>(const_cast<ULONG &>(block[k])).load(std::memory_order_relaxed);
}

// Night mode and its percentages as the counter block holds them.
struct ConfigWords {
  ULONG enabled, r, g, b;
  bool operator==(const ConfigWords &) const = default;
};

// Each word loaded on its own, as LoadCounterWord does: a setting made meanwhile may show
// in some words and not yet in others.
inline ConfigWords LoadConfigWords(const ULONG *block) {
  return {LoadCounterWord(block, kCfgEnabled), LoadCounterWord(block, kCfgR),
          LoadCounterWord(block, kCfgG), LoadCounterWord(block, kCfgB)};
}

}  // namespace kv::counter
