// The six channel tables: fwd* warm a channel value, inv* undo the warming.
#pragma once

#include <cstdint>

#include "common/kv_types.h"

namespace kv {

// Entry i of the forward table of a percentage: i scaled down, rounded down.
std::uint8_t ForwardTableEntry(ULONG i, ULONG pct);

// Entry i of the inverse table: 100 * i / pct rounded up, capped at 255; the least value
// that warms back to i or above.
std::uint8_t InverseTableEntry(ULONG i, ULONG pct);

// Rebuilds all six tables in place from pctR, pctG and pctB.
void BuildColourTables();

}  // namespace kv
