// The filter library as its client programs reach it: loaded by module name, its exports
// bound by ordinal. The binding only reports what the loader answered; which exports a
// program needs, and what it says when one cannot be had, is the program's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/client_exports.h"
#include "common/gradd.h"
#include "common/kv_types.h"
#include "platform/module_loader.h"

namespace kv::client {

// The programs print the failing name: a name of any length is cut to this many
// characters.
inline constexpr std::size_t kFailNameMax = 259;

// One export: its address, or the loader's code for why there is none.
template <typename Function>
struct Export {
  Function function = nullptr;  // null unless rc is kLoadOk
  ULONG rc = platform::kErrorInvalidOrdinal;

  explicit operator bool() const { return function != nullptr; }
};

// What loading the library and asking for each export came to.
struct FilterBinding {
  ULONG loadRc = platform::kLoadOk;
  // When the load failed: the failing name (not found) or the loader's message (not
  // loadable), cut to kFailNameMax characters.
  std::string failName;
  Export<PFNHWENTRY> hwEntry;               // ordinal 1: the chain entry
  Export<PFN_KVGETCOUNTERS> getCounters;    // ordinal 2
  Export<PFN_KVSETCONFIG> setConfig;        // ordinal 3
  Export<PFN_KVWAITCONFIG> waitConfig;      // ordinal 4
  Export<PFN_KVSTATESHARING> stateSharing;  // ordinal 5

  bool loaded() const { return loadRc == platform::kLoadOk; }
};

// Loads the module, which stays loaded until the program ends, and asks for every client
// export. After a failed load nothing is asked, and each export carries the load's code.
FilterBinding BindFilterModule(std::string_view moduleName);

}  // namespace kv::client
