/*
 * Turns the panel's arguments into one PanelOptions in a single pass from left to right. Values
 * after SUN: and TEMP: go through PlaceOf and KelvinOf, which return nullopt for text they reject.
 * Nothing is printed here: the first rejected value leaves its message in options.error and
 * parsing goes on, so the caller has to check that field. Arguments that match no option are
 * skipped.
 */
#include "panel/command_line.h"

#include <algorithm>
#include <string_view>

#include "common/colour_temperature.h"
#include "platform/ascii_case.h"
#include "panel/filter_link.h"

namespace kv::panel {
namespace {

bool IsOption(std::string_view argument, std::string_view upperName) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-') &&
         platform::EqualsIgnoringAsciiCase(argument.substr(1), upperName);
}

// "LAT,LON" in decimal degrees.
std::optional<Place> PlaceOf(std::string_view text) {
  // Only the first comma splits: "1,2,3" hands "2,3" to the longitude's ParseDegrees.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<double> latitude = ParseDegrees(text.substr(0, comma), kLatitudeLimit);
  const std::optional<double> longitude = ParseDegrees(text.substr(comma + 1), kLongitudeLimit);
  if (!latitude || !longitude) return std::nullopt;
  return Place{*latitude, *longitude};
}

// Kelvin from 1000 to 6500: decimal digits, then K or k if at all.
std::optional<unsigned> KelvinOf(std::string_view text) {
  // Drops one suffix at most, so "3400KK" reaches KelvinOfDigits as "3400K".
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) text.remove_suffix(1);
  return KelvinOfDigits(text);
}

}  // namespace

PanelOptions ParseCommandLine(int argc, const char *const *argv) {
  PanelOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (IsOption(argument, "APPLY")) {
      options.apply = true;
    } else if (IsOption(argument, "TRAY")) {
      options.tray = true;
    } else if (argument.size() >= 3 && IsOption(argument.substr(0, 3), "M:")) {
      options.moduleGiven = true;
      // A longer name is cut to kFilterModuleSize - 1 characters; a bare /M: gives an empty name
      // with moduleGiven still set.
      options.filterModule = std::string(argument.substr(3, kFilterModuleSize - 1));
    } else if (IsOption(argument, "SUN")) {
      options.sun = true;
    } else if (argument.size() >= 5 && IsOption(argument.substr(0, 5), "SUN:")) {
      // Set before the place is parsed, so it holds even when the place is rejected; sunPlace then
      // keeps what an earlier argument gave.
      options.sun = true;
      if (const std::optional<Place> place = PlaceOf(argument.substr(5))) {
        options.sunPlace = place;
      } else if (options.error.empty()) {
        options.error = "kelvo2: " + std::string(argument.substr(0, 5)) +
                        " wants a latitude (-90 to 90) and a longitude (-180 to 180) in "
                        "decimal degrees, north and east positive, e.g. /SUN:52.52,13.40";
      }
    } else if (IsOption(argument, "TEMP") ||
               (argument.size() >= 6 && IsOption(argument.substr(0, 6), "TEMP:"))) {
      // The bare option too: plainly meant, only its value is missing.
      const std::string_view name = argument.substr(0, std::min<std::size_t>(argument.size(), 6));
      // For "/TEMP:3400K" the name is "/TEMP:" and the value "3400K"; for "/TEMP" the name is all
      // five characters and the value is empty.
      if (const std::optional<unsigned> kelvin = KelvinOf(argument.substr(name.size()))) {
        options.temperature = kelvin;
      } else if (options.error.empty()) {
        options.error = "kelvo2: " + std::string(name) +
                        " wants a colour temperature from 1000 to 6500 K, e.g. /TEMP:3400K";
      }
    }
  }
  return options;
}

}  // namespace kv::panel
