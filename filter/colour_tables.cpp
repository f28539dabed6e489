#include "filter/colour_tables.h"

#include "filter/shared_state.h"

namespace kv {

void BuildColourTables() {
  SharedBlock &s = Shared();
  const ULONG pctR = LoadShared(s.pctR);
  const ULONG pctG = LoadShared(s.pctG);
  const ULONG pctB = LoadShared(s.pctB);
  // Entry by entry in ascending order, all six of one value before the next: a chain
  // converting meanwhile sees each entry either old or new.
  for (ULONG i = 0; i < kTableSize; ++i) {
    StoreShared(s.fwdR[i], ForwardTableEntry(i, pctR));
    StoreShared(s.fwdG[i], ForwardTableEntry(i, pctG));
    StoreShared(s.fwdB[i], ForwardTableEntry(i, pctB));
    StoreShared(s.invR[i], InverseTableEntry(i, pctR));
    StoreShared(s.invG[i], InverseTableEntry(i, pctG));
    StoreShared(s.invB[i], InverseTableEntry(i, pctB));
  }
}

}  // namespace kv
