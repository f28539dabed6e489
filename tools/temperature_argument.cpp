/*
 * Tells temperature-like arguments from plain numbers with a loose test, then converts them with a
 * strict one.
 */
#include "tools/temperature_argument.h"

#include <cstring>
#include <string_view>

#include "common/colour_temperature.h"

namespace kv::tools {

bool NamesTemperature(const char *text) {
  return std::strchr(text, 'K') != nullptr || std::strchr(text, 'k') != nullptr;
}

std::optional<ULONG> TemperatureArgument(const char *text) {
  const std::size_t length = std::strlen(text);
  // The empty text is ruled out first, since length - 1 would otherwise wrap around.
  if (length == 0 || (text[length - 1] != 'K' && text[length - 1] != 'k')) return std::nullopt;
  const std::string_view digits(text, length - 1);
  const std::optional<unsigned> kelvin = KelvinOfDigits(digits);
  if (!kelvin) return std::nullopt;
  return ULONG{*kelvin};
}

}  // namespace kv::tools
