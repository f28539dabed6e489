/*
 * Binds a filter module through the client library and returns the binding even after a failed
 * load, for callers to check.
 */
#include "tools/filter_export.h"

#include <cstdio>

namespace kv::tools {

client::FilterBinding BindFilterForTool(const char *moduleName) {
  client::FilterBinding filter = client::BindFilterModule(moduleName);
  if (!filter.loaded())
    std::printf("DosLoadModule %s rc=%lu (%s)\n", moduleName,
                static_cast<unsigned long>(filter.loadRc), filter.failName.c_str());
  return filter;
}

}  // namespace kv::tools
