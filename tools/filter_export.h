// The filter library as the tools reach it: by module name, with a library that cannot be
// loaded reported in the loader's words. Which exports a tool needs, and what it says when
// one is missing, is the tool's own.
#pragma once

#include "client/filter_binding.h"

namespace kv::tools {

// Binds the module (client/filter_binding.h); when it cannot be loaded, prints
// "DosLoadModule <name> rc=<code> (<failing name>)" on stdout.
client::FilterBinding BindFilterForTool(const char *moduleName);

}  // namespace kv::tools
