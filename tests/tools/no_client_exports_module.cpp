// A module with an export table that offers a chain entry (ordinal 1) but neither client
// export: neither ordinal 2 nor ordinal 3.
#include "common/kv_types.h"
#include "platform/module_exports.h"

namespace {

ULONG Entry(ULONG, ULONG, void *, void *) { return 0; }

const kv::platform::ModuleExport kExports[] = {
    {1, "HWEntry", reinterpret_cast<const void *>(&Entry)},
};

}  // namespace

extern "C" const kv::platform::ModuleExportTable KvModuleExportTable = {1, kExports};
