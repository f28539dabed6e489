// The filter's whole state: SharedBlock and StagingArea, one copy for every process that
// has the library loaded. Only the counter block has a layout that others read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/counter_words.h"
#include "filter/gradd.h"

namespace kv {

// The colours the filter last wrote into one kind of drawing record, so that a record
// coming back unchanged is not warmed twice.
struct ColourCache {
  std::uintptr_t key;  // address of the record, 0 = none
  ULONG count;         // colour fields converted, at most 4
  ULONG values[4];     // as written back after conversion
};

inline constexpr std::size_t kTableSize = 256;

struct SharedBlock {
  ColourCache textColourCache;
  ColourCache polygonColourCache;
  ColourCache lineColourCache;
  ColourCache bltColourCache;

  std::uint8_t fwdR[kTableSize], fwdG[kTableSize], fwdB[kTableSize];
  std::uint8_t invR[kTableSize], invG[kTableSize], invB[kTableSize];

  ULONG CounterBlock[counter::kWords];

  // Saved-blit state: what the filter changed in a caller's BITBLTINFO in place, so that
  // it can be put back when the same record comes again.
  std::uintptr_t invSavedBlit;
  ULONG invSavedRop, invSavedFlags, invSavedPatFG, invSavedPatBG, invSavedNewFlags, invWarmWhite;
  std::uintptr_t patSavedBlit;
  ULONG patSavedRop, patSavedFlags;
  std::uintptr_t patSavedSrcBmap, patSavedSrcOrg;
  ULONG patSavedNewFlags;
  ULONG lastBlitSimulated;

  ULONG pctR, pctG, pctB;
  ULONG enabled;
  ULONG ownGid;
};

inline constexpr char kFilterClassName[] = "Base Filter Class";
inline constexpr std::size_t kStagingPixelBytes = 0x900000;
inline constexpr std::size_t kStagingOriginCount = 64;

struct StagingArea {
  char className[sizeof kFilterClassName];
  // A stretching blit's source record: (x, y), (width, height), then four words passed on.
  POINTL stagingStretchRect[4];
  POINTL stagingOrigins[kStagingOriginCount];
  alignas(64) std::uint8_t stagingPixels[kStagingPixelBytes];
  BMAPINFO stagingBitmap;
};

// The one mapping that holds both areas.
struct FilterSharedData {
  SharedBlock sharedBlock;
  StagingArea stagingArea;
};

// Fills a new, zero-filled copy with the initial values: switched off, 100/85/65, no gid,
// the class name. The colour tables stay zero until the first build.
void FillInitialFilterData(FilterSharedData &data);

// Where this process sees the areas. chainedEntry is an address in the process that
// received GHI_CMD_INIT, so it is kept per process: another process has none.
struct FilterProcess {
  SharedBlock *shared = nullptr;
  StagingArea *staging = nullptr;
  PFNHWENTRY chainedEntry = nullptr;
};

extern FilterProcess gFilter;

// Points this process at an area (null: none); forgets the chained entry.
void BindFilterData(FilterSharedData *data);

inline SharedBlock &Shared() { return *gFilter.shared; }
inline StagingArea &Staging() { return *gFilter.staging; }

// Words that other processes write or read at any time (configuration, counters, tables)
// are accessed as relaxed atomics: plain loads and stores, without a lock.
template <typename T>
inline T LoadShared(const T &word) {
  return std::atomic_ref<T>(const_cast<T &>(word)).load(std::memory_order_relaxed);
}

template <typename T>
inline void StoreShared(T &word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}

inline ULONG &CounterWord(ULONG index) { return Shared().CounterBlock[index]; }

inline ULONG ReadCounter(ULONG index) { return LoadShared(CounterWord(index)); }

inline void SetCounter(ULONG index, ULONG value) { StoreShared(CounterWord(index), value); }

// Counters are statistics: a plain increment that wraps at 2^32, not a locked one.
inline void AddToCounter(ULONG index, ULONG amount = 1) {
  SetCounter(index, ReadCounter(index) + amount);
}

}  // namespace kv
