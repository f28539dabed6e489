// The six channel tables: fwd* warm a channel value, inv* undo the warming.
#pragma once

namespace kv {

// Rebuilds all six tables in place from pctR, pctG and pctB.
void BuildColourTables();

}  // namespace kv
