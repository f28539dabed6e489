// The filter library's client exports as the tools reach them: the library by module
// name, then one export by ordinal.
#pragma once

#include "common/kv_types.h"

namespace kv::tools {

// Loads the module, which stays loaded until the program ends, and returns the address
// of the export. On failure prints the loader's message and returns null; when the module
// has no such ordinal, the tool's own message: a printf format taking the code (%lu), or
// nothing for a null format.
void *BindFilterExport(const char *moduleName, ULONG ordinal, const char *noOrdinalMessage);

}  // namespace kv::tools
