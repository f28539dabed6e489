// What the filter library offers its client programs: the client exports, the ordinals
// they are bound by, and the filter's module name.
#pragma once

#include "common/kv_types.h"

extern "C" {
ULONG *KVGetCounters(void);
ULONG KVSetConfig(ULONG on, ULONG r, ULONG g, ULONG b);
ULONG KVWaitConfig(ULONG seen, LONG timeoutMs);
ULONG KVStateSharing(void);
}

using PFN_KVGETCOUNTERS = ULONG *(*)(void);
using PFN_KVSETCONFIG = ULONG (*)(ULONG on, ULONG r, ULONG g, ULONG b);
// Waits while the configuration generation is still `seen`, at most timeoutMs (negative:
// no limit; 0: not at all), and returns the generation then. Each KVSetConfig raises it.
using PFN_KVWAITCONFIG = ULONG (*)(ULONG seen, LONG timeoutMs);
// Whom a setting made in this process reaches: kStatePrivate (the runtime directory was
// refused, the state is this process's own), kStateAlone (shared, but no other process
// holds it now, so it ends with this one), kStateShared (another process holds it).
using PFN_KVSTATESHARING = ULONG (*)(void);

namespace kv {

inline constexpr ULONG kOrdinalHWEntry = 1;
inline constexpr ULONG kOrdinalGetCounters = 2;
inline constexpr ULONG kOrdinalSetConfig = 3;
inline constexpr ULONG kOrdinalWaitConfig = 4;
inline constexpr ULONG kOrdinalStateSharing = 5;

inline constexpr ULONG kStatePrivate = 0;
inline constexpr ULONG kStateAlone = 1;
inline constexpr ULONG kStateShared = 2;

// Module name of the filter library as the display chain names it.
inline constexpr char kFilterModuleName[] = "KELVO023";

}  // namespace kv
