#include "tools/switch_arguments.h"

#include "common/default_percentages.h"
#include "platform/ascii_case.h"
#include "tools/decimal_argument.h"

namespace kv::tools {

std::string ParseSwitchArguments(int argc, const char *const *argv, SwitchArguments &out) {
  // 1. Arguments.
  if (argc < 3) return "usage: KVCTL <module> ON [r g b] | OFF";
  out = {argv[1], 0, kDefaultPctR, kDefaultPctG, kDefaultPctB};
  // 2. ON with optional percentages (only when all three are given), or OFF.
  if (platform::EqualsIgnoringAsciiCase(argv[2], "ON")) {
    out.on = 1;
    if (argc >= 6) {
      out.r = DecimalArgument(argv[3]);
      out.g = DecimalArgument(argv[4]);
      out.b = DecimalArgument(argv[5]);
    }
    return "";
  }
  if (!platform::EqualsIgnoringAsciiCase(argv[2], "OFF"))
    return "second argument must be ON or OFF";
  return "";
}

}  // namespace kv::tools
