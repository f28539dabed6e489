// The exports for the filter's client programs: switching night mode with its
// percentages, handing out the counter block, and waiting for a change of configuration.
#include "common/client_exports.h"
#include "filter/colour_tables.h"
#include "filter/config_rebuild.h"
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
  // Without the turn (its lock failed) the rewrite goes ahead as a lone writer's would.
  const bool taken = TakeWriterTurn(true);
  BeginConfigRewrite();
  StoreShared(s.pctR, ClampPercent(r));
  StoreShared(s.pctG, ClampPercent(g));
  StoreShared(s.pctB, ClampPercent(b));
  BuildColourTables();
  // Switched on only after the tables are rebuilt, so the chain never warms with stale ones.
  StoreShared(s.enabled, on != 0 ? ULONG{1} : ULONG{0});
  CopyConfigurationToCounters();
  AddToCounter(counter::kCfgChanges);
  EndConfigRewrite();
  if (taken) GiveWriterTurn();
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
