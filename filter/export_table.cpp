// The library's export table, bound by ordinal through the platform loader.
#include "common/client_exports.h"
#include "filter/chain_entry.h"
#include "filter/export.h"
#include "platform/module_exports.h"

namespace {

using kv::platform::ModuleExport;

// The addresses are stored as untyped pointers, so the compiler cannot catch a row whose ordinal,
// name and function disagree; keep the three in step.
const ModuleExport kExports[] = {
    {kv::kOrdinalHWEntry, "HWEntry", reinterpret_cast<const void *>(&HWEntry)},
    {kv::kOrdinalGetCounters, "KVGetCounters", reinterpret_cast<const void *>(&KVGetCounters)},
    {kv::kOrdinalSetConfig, "KVSetConfig", reinterpret_cast<const void *>(&KVSetConfig)},
    {kv::kOrdinalWaitConfig, "KVWaitConfig", reinterpret_cast<const void *>(&KVWaitConfig)},
    {kv::kOrdinalStateSharing, "KVStateSharing", reinterpret_cast<const void *>(&KVStateSharing)},
};

}  // namespace

// The row count is computed from the array, so a row added above is included without a second edit
// here.
extern "C" KV_EXPORT const kv::platform::ModuleExportTable KvModuleExportTable{
    sizeof kExports / sizeof kExports[0], kExports};
