// Colour temperatures on the switch tool's command line: "3400K" or "3400k".
#pragma once

#include <optional>

#include "common/kv_types.h"

namespace kv::tools {

// Whether the text ends in K or k, so that it is meant as a colour temperature.
bool NamesTemperature(const char *text);

// The kelvins of a temperature text: decimal digits only (no sign, no white space, at
// least one) before the K, 1000 to 6500 inclusive; anything else gives nothing.
std::optional<ULONG> TemperatureArgument(const char *text);

}  // namespace kv::tools
