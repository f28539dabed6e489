/*
 * Builds one filter for the whole process on first use; later calls change just its configuration,
 * so both areas carry over between benchmarks.
 */
#include "bench/bench_support.h"

#include <memory>

#include "common/client_exports.h"
#include "filter/chain_entry.h"
#include "filter/shared_state.h"

namespace kv::bench {

ULONG IdleDriver(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

void UseFilter(bool nightMode) {
  static const auto shared = std::make_unique<SharedBlock>();
  static const auto chain = std::make_unique<ChainData>();
  [[maybe_unused]] static const bool bound = [] {
    // The areas are filled before being bound, and bound before the init command passes IdleDriver
    // in.
    FillInitialSharedBlock(*shared);
    FillInitialChainData(*chain);
    BindFilterData(shared.get(), chain.get());
    GDDINITIN in{sizeof(GDDINITIN), &IdleDriver};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    HWEntry(7, GHI_CMD_INIT, &in, &out);
    return true;
  }();
  KVSetConfig(nightMode ? 1 : 0, 100, 85, 65);
}

}  // namespace kv::bench
