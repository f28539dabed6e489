#include "panel/command_line.h"

#include <string_view>

#include "platform/ascii_case.h"
#include "panel/filter_link.h"

namespace kv::panel {
namespace {

bool IsOption(std::string_view argument, std::string_view upperName) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-') &&
         platform::EqualsIgnoringAsciiCase(argument.substr(1), upperName);
}

}  // namespace

PanelOptions ParseCommandLine(int argc, const char *const *argv) {
  PanelOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (IsOption(argument, "APPLY")) {
      options.apply = true;
    } else if (argument.size() >= 3 && IsOption(argument.substr(0, 3), "M:")) {
      options.moduleGiven = true;
      options.filterModule = std::string(argument.substr(3, kFilterModuleSize - 1));
    }
  }
  return options;
}

}  // namespace kv::panel
