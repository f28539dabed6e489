#include "tools/switch_arguments.h"

#include <cmath>

#include "common/colour_temperature.h"
#include "common/default_percentages.h"
#include "platform/ascii_case.h"
#include "tools/decimal_argument.h"
#include "tools/temperature_argument.h"

namespace kv::tools {
namespace {

constexpr char kTemperatureAlone[] = "a colour temperature goes alone after ON, as in ON 3400K";

// Whether one of the arguments read after ON (the fifth at most) names a temperature.
bool MentionsTemperature(int argc, const char *const *argv) {
  for (int i = 3; i < argc && i <= 5; ++i)
    if (NamesTemperature(argv[i])) return true;
  return false;
}

}  // namespace

std::string ParseSwitchArguments(int argc, const char *const *argv, SwitchArguments &out) {
  // 1. Arguments.
  if (argc < 3) return "usage: KVCTL <module> ON [r g b] | OFF";
  out = {argv[1], 0, kDefaultPctR, kDefaultPctG, kDefaultPctB};
  // 2. ON with optional percentages (only when all three are given), or with a colour
  //    temperature as its only further argument; or OFF.
  if (platform::EqualsIgnoringAsciiCase(argv[2], "ON")) {
    out.on = 1;
    // A temperature mistyped or mixed with numbers ("3400K5", "3400K 50", "3400 K") would
    // otherwise switch on at the defaults or at 3400 %.
    if (argc > 4 && MentionsTemperature(argc, argv)) return kTemperatureAlone;
    if (argc == 4 && NamesTemperature(argv[3])) {
      const std::optional<ULONG> kelvin = TemperatureArgument(argv[3]);
      if (!kelvin) return "colour temperature must be 1000K to 6500K";
      const TemperaturePercentages white = PercentagesOfTemperature(*kelvin);
      out.r = static_cast<ULONG>(std::lround(white.r));
      out.g = static_cast<ULONG>(std::lround(white.g));
      out.b = static_cast<ULONG>(std::lround(white.b));
    } else if (argc >= 6) {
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
