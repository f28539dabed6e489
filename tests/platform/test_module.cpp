// A module with an export table: ordinals 1 and 5, leaving gaps to look up in vain.
#include "platform/module_exports.h"

namespace {

int Answer() { return 42; }
int Twice(int value) { return 2 * value; }

const kv::platform::ModuleExport kExports[] = {
    {1, "TestModAnswer", reinterpret_cast<const void *>(&Answer)},
    {5, "TestModTwice", reinterpret_cast<const void *>(&Twice)},
};

}  // namespace

extern "C" const kv::platform::ModuleExportTable KvModuleExportTable = {2, kExports};
