#include "filter/shared_state.h"

#include <cstring>

namespace kv {

FilterProcess gFilter;

void FillInitialFilterData(FilterSharedData &data) {
  SharedBlock &shared = data.sharedBlock;
  shared.pctR = 100;
  shared.pctG = 85;
  shared.pctB = 65;
  shared.enabled = 0;
  shared.ownGid = 0xFFFFFFFF;
  std::memcpy(data.stagingArea.className, kFilterClassName, sizeof kFilterClassName);
}

void BindFilterData(FilterSharedData *data) {
  gFilter.shared = data ? &data->sharedBlock : nullptr;
  gFilter.staging = data ? &data->stagingArea : nullptr;
  gFilter.chainedEntry = nullptr;
}

}  // namespace kv
