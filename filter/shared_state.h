// The filter's state. SharedBlock is one copy for every process that has the library
// loaded: the configuration, the colour tables and the counter block that the client
// programs read. ChainState and StagingArea belong to the display chain of one process:
// the addresses they keep mean something only there, and two chains drawing at once must
// not overwrite each other's staging copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/counter_words.h"
#include "common/gradd.h"

namespace kv {

inline constexpr std::size_t kTableSize = 256;

struct SharedBlock {
  std::uint8_t fwdR[kTableSize], fwdG[kTableSize], fwdB[kTableSize];
  std::uint8_t invR[kTableSize], invG[kTableSize], invB[kTableSize];

  ULONG CounterBlock[counter::kWords];

  ULONG pctR, pctG, pctB;
  ULONG enabled;

  // Counts configuration changes: odd while KVSetConfig rewrites the words and tables,
  // even once they agree again. Processes that follow the configuration wait on it.
  ULONG configGeneration;
};

// The colours the filter last wrote into one kind of drawing record, so that a record
// coming back unchanged is not warmed twice.
struct ColourCache {
  std::uintptr_t key;  // address of the record, 0 = none
  ULONG count;         // colour fields converted, at most 4
  ULONG values[4];     // as written back after conversion
};

struct ChainState {
  ColourCache textColourCache;
  ColourCache polygonColourCache;
  ColourCache lineColourCache;
  ColourCache bltColourCache;

  // Saved-blit state: what the filter changed in a caller's BITBLTINFO in place, so that
  // it can be put back when the same record comes again.
  std::uintptr_t invSavedBlit;
  ULONG invSavedRop, invSavedFlags, invSavedPatFG, invSavedPatBG, invSavedNewFlags, invWarmWhite;
  std::uintptr_t patSavedBlit;
  ULONG patSavedRop, patSavedFlags;
  std::uintptr_t patSavedSrcBmap, patSavedSrcOrg;
  ULONG patSavedNewFlags;
  ULONG lastBlitSimulated;

  // The gid this chain gave the filter, and the driver after it; set by GHI_CMD_INIT.
  ULONG ownGid;
  PFNHWENTRY chainedEntry;
};

inline constexpr char kFilterClassName[] = "Base Filter Class";
inline constexpr std::size_t kStagingPixelBytes = 0x900000;
inline constexpr std::size_t kStagingOriginCount = 64;

struct StagingArea {
  char className[sizeof kFilterClassName];
  STRETCHRECORD stagingStretchRect;  // a stretching blit's record, moved to the copy's origin
  POINTL stagingOrigins[kStagingOriginCount];
  alignas(64) std::uint8_t stagingPixels[kStagingPixelBytes];
  BMAPINFO stagingBitmap;
};

// What one process's chain owns.
struct ChainData {
  ChainState chainState;
  StagingArea stagingArea;
};

// The configuration a new shared block starts from: switched off, 100/85/65. The colour
// tables stay zero until the first build.
void FillInitialSharedBlock(SharedBlock &shared);

// A new, zero-filled chain's initial values: no gid, no chained driver, the class name.
// Only the first page of the staging area is written, so a process that never draws keeps
// the rest of it untouched.
void FillInitialChainData(ChainData &chain);

// How the writers of the shared block in this process take turns with those of other
// processes. Unset (a block no other process maps) every turn is granted at once.
struct WriterTurns {
  bool (*take)(bool wait) = nullptr;  // false: not taken (another holds it, with !wait)
  void (*give)() = nullptr;
};

// Where this process sees the shared block and its own chain.
struct FilterProcess {
  SharedBlock *shared = nullptr;
  ChainData *chain = nullptr;
  WriterTurns writerTurns;
};

extern FilterProcess gFilter;

// Points this process at a shared block and a chain (null: none), and at the way its
// writers take turns.
void BindFilterData(SharedBlock *shared, ChainData *chain, WriterTurns writerTurns = {});

inline SharedBlock &Shared() { return *gFilter.shared; }
inline ChainState &Chain() { return gFilter.chain->chainState; }
inline StagingArea &Staging() { return gFilter.chain->stagingArea; }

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
