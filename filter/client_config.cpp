// The exports for the filter's client programs: switching night mode with its
// percentages, handing out the counter block, and waiting for a change of configuration.
#include "common/client_exports.h"
#include "filter/colour_tables.h"
#include "filter/export.h"
#include "filter/shared_state.h"
#include "platform/futex_word.h"

namespace kv {
namespace {

ULONG ClampPercent(ULONG pct) { return pct == 0 ? 1 : pct > 100 ? 100 : pct; }

}  // namespace
}  // namespace kv

extern "C" KV_EXPORT ULONG KVSetConfig(ULONG on, ULONG r, ULONG g, ULONG b) {
  using namespace kv;
  SharedBlock &s = Shared();
  StoreShared(s.configGeneration, LoadShared(s.configGeneration) + 1);
  StoreShared(s.pctR, ClampPercent(r));
  StoreShared(s.pctG, ClampPercent(g));
  StoreShared(s.pctB, ClampPercent(b));
  BuildColourTables();
  // Switched on only after the tables are rebuilt, so the chain never warms with stale ones.
  const ULONG enabled = on != 0 ? 1 : 0;
  StoreShared(s.enabled, enabled);
  SetCounter(counter::kCfgEnabled, enabled);
  SetCounter(counter::kCfgR, LoadShared(s.pctR));
  SetCounter(counter::kCfgG, LoadShared(s.pctG));
  SetCounter(counter::kCfgB, LoadShared(s.pctB));
  AddToCounter(counter::kCfgChanges);
  // Even again: the words and tables agree. Release, so that a process woken by the new
  // generation reads the words written before it.
  std::atomic_ref<ULONG>(s.configGeneration)
      .store(LoadShared(s.configGeneration) + 1, std::memory_order_release);
  platform::WakeAllWaiting(&s.configGeneration);
  return 0;
}

extern "C" KV_EXPORT ULONG KVWaitConfig(ULONG seen, LONG timeoutMs) {
  using namespace kv;
  const ULONG &generation = Shared().configGeneration;
  const auto now = [&] {
    return std::atomic_ref<ULONG>(const_cast<ULONG &>(generation)).load(std::memory_order_acquire);
  };
  if (now() == seen && timeoutMs != 0) platform::WaitWhileEqual(&generation, seen, timeoutMs);
  return now();
}

extern "C" KV_EXPORT ULONG *KVGetCounters(void) { return kv::Shared().CounterBlock; }
