/*
 * Holds this process's pointers to the shared block and its chain, and fills in their starting
 * values. BindFilterData must run before Shared() or Chain() is used.
 */
#include "filter/shared_state.h"

#include <cstring>

#include "common/default_percentages.h"

namespace kv {

FilterProcess gFilter;

void FillInitialSharedBlock(SharedBlock &shared) {
  shared.pctR = kDefaultPctR;
  shared.pctG = kDefaultPctG;
  shared.pctB = kDefaultPctB;
  shared.enabled = 0;
}

void FillInitialChainData(ChainData &chain) {
  chain.chainState.ownGid = 0xFFFFFFFF;
  chain.chainState.chainedEntry = nullptr;
  // sizeof includes the terminating zero.
  std::memcpy(chain.stagingArea.className, kFilterClassName, sizeof kFilterClassName);
}

void BindFilterData(SharedBlock *shared, ChainData *chain, WriterTurns writerTurns) {
  gFilter.shared = shared;
  gFilter.chain = chain;
  gFilter.writerTurns = writerTurns;
}

}  // namespace kv
