// Colour temperatures on the switch tool's command line: "3400K" or "3400k".
#pragma once

#include <optional>

#include "common/kv_types.h"

namespace kv::tools {

// Whether the text holds a K or k anywhere, so that it was meant as a colour temperature
// (mistyped ones included, such as "3400K5" or a lone "K").
bool NamesTemperature(const char *text);

// The kelvins of a temperature text: decimal digits only (no sign, no white space, at
// least one) before the K, 1000 to 6500 inclusive; anything else gives nothing.
std::optional<ULONG> TemperatureArgument(const char *text);

}  // namespace kv::tools
