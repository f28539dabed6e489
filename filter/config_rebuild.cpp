#include "filter/config_rebuild.h"

#include <atomic>

#include "filter/colour_tables.h"
#include "filter/shared_state.h"
#include "platform/futex_word.h"

namespace kv {
namespace {

ULONG &Generation() { return Shared().configGeneration; }

// Release: a process that sees the new generation also sees what was written before it.
void PublishGeneration(ULONG generation) {
  std::atomic_ref<ULONG>(Generation()).store(generation, std::memory_order_release);
}

bool RewriteUnfinished() { return (LoadShared(Generation()) & 1) != 0; }

}  // namespace

bool TakeWriterTurn(bool wait) {
  // Without a way to take turns (a block of this process only) a writer goes ahead, and
  // a rewrite found unfinished is a live writer's in another thread.
  const WriterTurns &turns = gFilter.writerTurns;
  return turns.take == nullptr ? wait : turns.take(wait);
}

void GiveWriterTurn() {
  const WriterTurns &turns = gFilter.writerTurns;
  if (turns.give != nullptr) turns.give();
}

void BeginConfigRewrite() {
  ULONG generation = LoadShared(Generation());
  if ((generation & 1) != 0) ++generation;  // a dead writer's: this rewrite replaces it
  StoreShared(Generation(), generation + 1);
}

void EndConfigRewrite() {
  // Even whatever happened meanwhile: a writer that went ahead without the turn may have
  // ended its own rewrite first.
  PublishGeneration((LoadShared(Generation()) | 1) + 1);
  platform::WakeAllWaiting(&Generation());
}

void CopyConfigurationToCounters() {
  const SharedBlock &s = Shared();
  SetCounter(counter::kCfgEnabled, LoadShared(s.enabled));
  SetCounter(counter::kCfgR, LoadShared(s.pctR));
  SetCounter(counter::kCfgG, LoadShared(s.pctG));
  SetCounter(counter::kCfgB, LoadShared(s.pctB));
}

void RebuildConfiguration() {
  const bool taken = TakeWriterTurn(true);
  const bool unfinished = RewriteUnfinished();
  BuildColourTables();
  CopyConfigurationToCounters();
  if (unfinished) EndConfigRewrite();
  if (taken) GiveWriterTurn();
}

void FinishRewriteOfDeadWriter() {
  // A live writer holds the turn while it rewrites: it finishes by itself.
  if (!TakeWriterTurn(false)) return;
  if (RewriteUnfinished()) {
    BuildColourTables();
    CopyConfigurationToCounters();
    EndConfigRewrite();
  }
  GiveWriterTurn();
}

}  // namespace kv
