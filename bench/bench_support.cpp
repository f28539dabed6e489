#include "bench/bench_support.h"

#include <memory>

#include "common/client_exports.h"
#include "filter/chain_entry.h"
#include "filter/shared_state.h"

namespace kv::bench {

ULONG IdleDriver(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

void UseFilter(bool nightMode) {
  static const std::unique_ptr<FilterSharedData> data = [] {
    auto fresh = std::make_unique<FilterSharedData>();
    FillInitialFilterData(*fresh);
    BindFilterData(fresh.get());
    GDDINITIN in{sizeof(GDDINITIN), &IdleDriver};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    HWEntry(7, GHI_CMD_INIT, &in, &out);
    return fresh;
  }();
  KVSetConfig(nightMode ? 1 : 0, 100, 85, 65);
}

std::vector<Comparison> &Comparisons() {
  static std::vector<Comparison> comparisons;
  return comparisons;
}

}  // namespace kv::bench
