/*
 * Loads a module by name and looks up five exports by ordinal, each keeping its own loader code,
 * so one missing export leaves the others usable.
 */
#include "client/filter_binding.h"

namespace kv::client {
namespace {

template <typename Function>
Export<Function> Query(platform::Module *module, ULONG ordinal) {
  void *address = nullptr;
  const ULONG rc = platform::QueryProcAddr(module, ordinal, &address);
  if (rc != platform::kLoadOk) return {nullptr, rc};
  // The cast is unchecked: Function must match the signature behind the ordinal, or calling
  // through it is undefined.
  return {reinterpret_cast<Function>(address), rc};
}

}  // namespace

FilterBinding BindFilterModule(std::string_view moduleName) {
  // The loader wants a NUL-terminated name.
  const std::string name(moduleName);
  // The extra byte holds the terminator.
  char failName[kFailNameMax + 1] = "";
  platform::Module *module = nullptr;
  FilterBinding binding;
  binding.loadRc = platform::LoadModule(failName, sizeof failName, name.c_str(), &module);
  if (!binding.loaded()) {
    binding.failName = failName;
    // Replaces the default kErrorInvalidOrdinal, which would make a failed load look like five
    // missing exports.
    binding.hwEntry.rc = binding.getCounters.rc = binding.setConfig.rc = binding.waitConfig.rc =
        binding.stateSharing.rc = binding.loadRc;
    return binding;
  }
  binding.hwEntry = Query<PFNHWENTRY>(module, kOrdinalHWEntry);
  binding.getCounters = Query<PFN_KVGETCOUNTERS>(module, kOrdinalGetCounters);
  binding.setConfig = Query<PFN_KVSETCONFIG>(module, kOrdinalSetConfig);
  binding.waitConfig = Query<PFN_KVWAITCONFIG>(module, kOrdinalWaitConfig);
  binding.stateSharing = Query<PFN_KVSTATESHARING>(module, kOrdinalStateSharing);
  return binding;
}

}  // namespace kv::client
