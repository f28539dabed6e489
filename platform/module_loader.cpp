#include "platform/module_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>

#include "platform/elf_segments.h"
#include "platform/module_exports.h"
#include "platform/module_search.h"

namespace kv::platform {

struct Module {
  void *handle;
  const ModuleExportTable *exports;  // null: the module exports nothing by ordinal
};

namespace {

// The modules this process has loaded, like the system's module table: a program keeps
// its modules until it ends, and they stay reachable until then.
std::list<Module> &LoadedModules() {
  static std::list<Module> modules;
  return modules;
}

// The caller's buffer gets as much of `text` as fits, always NUL-terminated.
void CopyCut(char *buffer, std::size_t bufferSize, const char *text) {
  if (bufferSize == 0) return;
  const std::size_t length = std::min(std::strlen(text), bufferSize - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

std::uint32_t LoadModule(char *failName, std::size_t failNameSize, const char *moduleName,
                         Module **module) {
  *module = nullptr;
  const std::string path = detail::FindModuleFile(moduleName);
  if (path.empty()) {
    CopyCut(failName, failNameSize, moduleName);
    return kErrorFileNotFound;
  }
  // A FIFO would hang the loader, a file cut short would crash it, instead of failing it.
  if (const std::string problem = detail::LibraryFileProblem(path); !problem.empty()) {
    CopyCut(failName, failNameSize, (path + ": " + problem).c_str());
    return kErrorBadExeFormat;
  }
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *message = ::dlerror();
    CopyCut(failName, failNameSize, message != nullptr ? message : path.c_str());
    return kErrorBadExeFormat;
  }
  // Exports are bound only through the table, never by symbol name, as a module
  // definition file would have it.
  const auto *exports = static_cast<const ModuleExportTable *>(::dlsym(handle, kExportTableSymbol));
  *module = &LoadedModules().emplace_back(Module{handle, exports});
  return kLoadOk;
}

std::uint32_t QueryProcAddr(Module *module, std::uint32_t ordinal, void **address) {
  *address = nullptr;
  if (module == nullptr || module->exports == nullptr) return kErrorInvalidOrdinal;
  const ModuleExport *first = module->exports->entries;
  const ModuleExport *last = first + module->exports->count;
  const ModuleExport *found = std::find_if(
      first, last, [ordinal](const ModuleExport &entry) { return entry.ordinal == ordinal; });
  if (found == last) return kErrorInvalidOrdinal;
  *address = const_cast<void *>(found->address);
  return kLoadOk;
}

void FreeModule(Module *module) {
  if (module == nullptr) return;
  ::dlclose(module->handle);
  LoadedModules().remove_if([module](const Module &loaded) { return &loaded == module; });
}

}  // namespace kv::platform
