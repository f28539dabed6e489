// The six channel tables: fwd* warm a channel value, inv* undo the warming.
#pragma once

#include <cstdint>

#include "common/kv_types.h"

namespace kv {

// Entry i of the forward table of a percentage: i scaled down, rounded down.
constexpr std::uint8_t ForwardTableEntry(ULONG i, ULONG pct) {
  return static_cast<std::uint8_t>(i * pct / 100);
}

// Entry i of the inverse table: 100 * i / pct rounded up, capped at 255; the least value
// that warms back to i or above.
constexpr std::uint8_t InverseTableEntry(ULONG i, ULONG pct) {
  const ULONG quotient = (100 * i + pct - 1) / pct;
  return static_cast<std::uint8_t>(quotient < 255 ? quotient : 255);
}

// Rebuilds all six tables in place from pctR, pctG and pctB.
void BuildColourTables();

}  // namespace kv
