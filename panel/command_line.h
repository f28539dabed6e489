// The control panel's command line: "/APPLY" (or "-APPLY") selects the apply modes;
// "/M:name" (or "-M:name") names the filter module, the last one winning; letters A-Z
// compare without case; anything else is ignored.
#pragma once

#include <string>

namespace kv::panel {

struct PanelOptions {
  bool apply = false;
  bool moduleGiven = false;
  std::string filterModule;  // when given: cut to 63 characters, possibly empty
};

// The arguments after the program name.
PanelOptions ParseCommandLine(int argc, const char *const *argv);

}  // namespace kv::panel
