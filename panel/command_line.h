// The control panel's command line: "/APPLY" (or "-APPLY") selects the apply modes,
// "/TRAY" the resident keeper with a tray icon; "/M:name" (or "-M:name") names the filter
// module, the last one winning; "/SUN" turns on the schedule that follows sunset and
// sunrise, "/SUN:LAT,LON" with the place to reckon it at; "/TEMP:T" makes the custom
// colour that of T kelvin (1000..6500, "3400" or "3400K"), the last one winning; letters
// A-Z compare without case; anything else is ignored.
#pragma once

#include <optional>
#include <string>

#include "panel/sun_times.h"

namespace kv::panel {

struct PanelOptions {
  bool apply = false;
  bool tray = false;
  bool moduleGiven = false;
  std::string filterModule;             // when given: cut to 63 characters, possibly empty
  bool sun = false;                     // /SUN or /SUN:LAT,LON
  std::optional<Place> sunPlace;        // the last place given
  std::optional<unsigned> temperature;  // /TEMP:T, in kelvin
  std::string error;                    // a one-line message when an option's value is bad
};

// The arguments after the program name.
PanelOptions ParseCommandLine(int argc, const char *const *argv);

}  // namespace kv::panel
