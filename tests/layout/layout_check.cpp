// Compiled for 32-bit x86 as well: the static_asserts in the included headers pin every
// record to the chain's byte offsets and sizes there.
#include <cstddef>
#include <cstdio>

#include "common/counter_words.h"
#include "common/gradd.h"
#include "filter/shared_state.h"

static_assert(sizeof(kv::SharedBlock::CounterBlock) == kv::counter::kWords * 4);
static_assert(offsetof(kv::StagingArea, stagingPixels) % 16 == 0);

int main() {
  std::printf("record layout checked for %zu-bit pointers: BITBLTINFO %zu, BMAPINFO %zu bytes\n",
              sizeof(void *) * 8, sizeof(BITBLTINFO), sizeof(BMAPINFO));
  return 0;
}
