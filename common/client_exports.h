// What the filter library offers its client programs: the two client exports, the
// ordinals they are bound by, and the magic word that marks an initialised filter.
#pragma once

#include "common/kv_types.h"

extern "C" {
ULONG *KVGetCounters(void);
ULONG KVSetConfig(ULONG on, ULONG r, ULONG g, ULONG b);
}

using PFN_KVGETCOUNTERS = ULONG *(*)(void);
using PFN_KVSETCONFIG = ULONG (*)(ULONG on, ULONG r, ULONG g, ULONG b);

namespace kv {

inline constexpr ULONG kOrdinalHWEntry = 1;
inline constexpr ULONG kOrdinalGetCounters = 2;
inline constexpr ULONG kOrdinalSetConfig = 3;

// Module name of the filter library as the display chain names it.
inline constexpr char kFilterModuleName[] = "KELVO023";

}  // namespace kv
