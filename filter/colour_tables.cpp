#include "filter/colour_tables.h"

#include <algorithm>
#include <cstdint>

#include "filter/shared_state.h"

namespace kv {
namespace {

std::uint8_t Forward(ULONG i, ULONG pct) { return static_cast<std::uint8_t>(i * pct / 100); }

// 100 * i / pct rounded up, capped at 255: the least value that warms back to i or above.
std::uint8_t Inverse(ULONG i, ULONG pct) {
  return static_cast<std::uint8_t>(std::min<ULONG>(255, (100 * i + pct - 1) / pct));
}

}  // namespace

void BuildColourTables() {
  SharedBlock &s = Shared();
  const ULONG pctR = LoadShared(s.pctR);
  const ULONG pctG = LoadShared(s.pctG);
  const ULONG pctB = LoadShared(s.pctB);
  // Entry by entry in ascending order, all six of one value before the next: a chain
  // converting meanwhile sees each entry either old or new.
  for (ULONG i = 0; i < kTableSize; ++i) {
    StoreShared(s.fwdR[i], Forward(i, pctR));
    StoreShared(s.fwdG[i], Forward(i, pctG));
    StoreShared(s.fwdB[i], Forward(i, pctB));
    StoreShared(s.invR[i], Inverse(i, pctR));
    StoreShared(s.invG[i], Inverse(i, pctG));
    StoreShared(s.invB[i], Inverse(i, pctB));
  }
}

}  // namespace kv
