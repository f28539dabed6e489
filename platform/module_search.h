// Where LoadModule finds a module's file (private to the loader).
#pragma once

#include <string>

namespace kv::platform::detail {

// The path of the module's file, or "" when there is none. A name containing '/' is a
// path; otherwise "<name>.so", letter case ignored, is looked for in the directories of
// KELVO_LIBPATH, then beside the running program, then in ../lib/kelvo from there.
std::string FindModuleFile(const char *moduleName);

}  // namespace kv::platform::detail
