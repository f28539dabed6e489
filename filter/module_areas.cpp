// Gives the loaded library its shared areas: attached when the library is loaded into a
// process, let go when it is unloaded. The areas are named after the library file, so
// each build under its own name keeps its own state.
#include <dlfcn.h>

#include <cctype>
#include <string>

#include "filter/shared_state.h"
#include "platform/shared_area.h"

namespace {

kv::platform::SharedArea gArea;

void FillInitial(void *base) {
  kv::FillInitialFilterData(*static_cast<kv::FilterSharedData *>(base));
}

// "KELVO023" for /any/dir/KELVO023.so; letter case folded, as the loader ignores it.
std::string AreaName(const void *addressInLibrary) {
  Dl_info info{};
  std::string name = "kelvo";
  if (dladdr(addressInLibrary, &info) != 0 && info.dli_fname != nullptr) {
    name = info.dli_fname;
    name = name.substr(name.find_last_of('/') + 1);
    if (name.ends_with(".so")) name.resize(name.size() - 3);
  }
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

__attribute__((constructor)) void AttachAreasAtLoad() {
  const std::string name = AreaName(reinterpret_cast<const void *>(&AttachAreasAtLoad));
  gArea = kv::platform::AttachSharedArea(name.c_str(), sizeof(kv::FilterSharedData), &FillInitial);
  kv::BindFilterData(static_cast<kv::FilterSharedData *>(gArea.base));
}

__attribute__((destructor)) void DetachAreasAtUnload() {
  kv::BindFilterData(nullptr);
  kv::platform::DetachSharedArea(gArea);
}

}  // namespace
