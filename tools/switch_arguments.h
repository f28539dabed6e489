// kvctl's command line: <module> ON [r g b | <T>K] | OFF.
#pragma once

#include <string>

#include "common/kv_types.h"

namespace kv::tools {

struct SwitchArguments {
  const char *moduleName = nullptr;
  ULONG on = 0, r = 0, g = 0, b = 0;  // the percentages as given, before the filter clamps them
};

// The arguments with the program name first. A lone argument after ON that ends in K or k
// is a colour temperature, whose white point gives the percentages (rounded); a K or k in
// any other argument read after ON is a usage error. Returns "" or the line that tells the
// user what is wrong (a usage error).
std::string ParseSwitchArguments(int argc, const char *const *argv, SwitchArguments &out);

}  // namespace kv::tools
