// Prepares every bit-block transfer for the driver so that what it puts on the screen is
// warmed: colours the record carries are warmed, a destination inversion becomes an XOR
// with warm white, two XOR cases are prepared in the staging area, and a record rewritten
// during an earlier blit is put back when it comes again.
#pragma once

#include "common/gradd.h"

namespace kv {

// Rewrites blt in place; what it decided shows in the record, the saved-blit state and
// the counters.
void PreprocessBitBlt(BITBLTINFO *blt);

}  // namespace kv
