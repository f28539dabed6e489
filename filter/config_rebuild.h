// Rewriting the shared configuration one writer at a time, across processes, and never
// leaving a rewrite half done. A writer takes its turn, makes the configuration generation
// odd, rewrites the switch, the percentages, the six tables and their copies in the
// counter block in place, and makes the generation even again. A writer that dies in
// between leaves the generation odd; whoever finds it so while no writer holds the turn
// finishes the rewrite from the percentages.
#pragma once

#include "common/kv_types.h"
#include "filter/shared_state.h"

namespace kv {

// True once this process's writer holds the turn (at once with `wait` false, or false).
bool TakeWriterTurn(bool wait);
void GiveWriterTurn();

// Marks a rewrite as begun (generation odd), taking over one a dead writer left.
void BeginConfigRewrite();
// Marks it done (generation even) and wakes every process waiting for a change.
void EndConfigRewrite();

// The switch and percentages into their counter words, as the client programs read them.
void CopyConfigurationToCounters();

// Rebuilds the tables and counter copies from the percentages, in the writer's turn; a
// rewrite that a dead writer left is finished with it.
void RebuildConfiguration();

// Finishes a rewrite that a dead writer left, unless a live writer is at it.
void FinishRewriteOfDeadWriter();

// The same, costing one load in the common case: called by the chain before it warms and
// when a process attaches the shared block.
inline void FinishInterruptedRewrite() {
  if ((LoadShared(Shared().configGeneration) & 1) != 0) FinishRewriteOfDeadWriter();
}

}  // namespace kv
