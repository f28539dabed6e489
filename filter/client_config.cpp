// The two exports for the filter's client programs: switching night mode with its
// percentages, and handing out the counter block.
#include "common/client_exports.h"
#include "filter/colour_tables.h"
#include "filter/export.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

ULONG ClampPercent(ULONG pct) { return pct == 0 ? 1 : pct > 100 ? 100 : pct; }

}  // namespace
}  // namespace kv

extern "C" KV_EXPORT ULONG KVSetConfig(ULONG on, ULONG r, ULONG g, ULONG b) {
  using namespace kv;
  SharedBlock &s = Shared();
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
  return 0;
}

extern "C" KV_EXPORT ULONG *KVGetCounters(void) { return kv::Shared().CounterBlock; }
