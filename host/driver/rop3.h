// Ternary raster operations: each result bit is bit ((P << 2) | (S << 1) | D) of the code,
// so 0xCC copies the source, 0xF0 the pattern, 0x55 inverts the destination.
#pragma once

#include "common/gradd.h"

namespace kv::host {

// All 32 bits at once: the union of the minterms the code selects.
constexpr ULONG ApplyRop3(ULONG rop, ULONG pattern, ULONG source, ULONG destination) {
  ULONG result = 0;
  for (ULONG index = 0; index < 8; ++index) {
    if (!(rop >> index & 1)) continue;
    const ULONG p = (index & 4) ? pattern : ~pattern;
    const ULONG s = (index & 2) ? source : ~source;
    const ULONG d = (index & 1) ? destination : ~destination;
    result |= p & s & d;
  }
  return result;
}

// Whether the result depends on the source, on the pattern.
constexpr bool RopUsesSource(ULONG rop) { return ((rop >> 2 ^ rop) & 0x33) != 0; }
constexpr bool RopUsesPattern(ULONG rop) { return ((rop >> 4 ^ rop) & 0x0F) != 0; }

static_assert(ApplyRop3(0xCC, 0, 0x1234, 0xFFFF) == 0x1234);
static_assert(ApplyRop3(0x5A, 0xF0F0, 0, 0xFF00) == 0x0FF0);
static_assert(RopUsesSource(0xCC) && !RopUsesPattern(0xCC));
static_assert(!RopUsesSource(0x55) && !RopUsesPattern(0x55) && RopUsesPattern(0x5A));

}  // namespace kv::host
