// The export table a loadable module carries, like a module definition file: each
// export with its ordinal, its name and its address.
#pragma once

#include <cstdint>

namespace kv::platform {

struct ModuleExport {
  std::uint32_t ordinal;
  const char *name;
  const void *address;
};

struct ModuleExportTable {
  std::uint32_t count;
  const ModuleExport *entries;
};

// The symbol under which a module publishes its ModuleExportTable (extern "C").
inline constexpr char kExportTableSymbol[] = "KvModuleExportTable";

}  // namespace kv::platform
