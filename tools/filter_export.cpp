#include "tools/filter_export.h"

#include <cstdio>

#include "platform/module_loader.h"

namespace kv::tools {
namespace {

constexpr std::size_t kFailNameSize = 260;

}  // namespace

void *BindFilterExport(const char *moduleName, ULONG ordinal, const char *noOrdinalMessage) {
  char failName[kFailNameSize] = "";
  kv::platform::Module *module = nullptr;
  ULONG rc = kv::platform::LoadModule(failName, sizeof failName, moduleName, &module);
  if (rc != kv::platform::kLoadOk) {
    std::printf("DosLoadModule %s rc=%lu (%s)\n", moduleName, static_cast<unsigned long>(rc),
                failName);
    return nullptr;
  }
  void *address = nullptr;
  rc = kv::platform::QueryProcAddr(module, ordinal, &address);
  if (rc != kv::platform::kLoadOk) {
    if (noOrdinalMessage != nullptr) std::printf(noOrdinalMessage, static_cast<unsigned long>(rc));
    return nullptr;
  }
  return address;
}

}  // namespace kv::tools
