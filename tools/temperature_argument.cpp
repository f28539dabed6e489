#include "tools/temperature_argument.h"

#include <cstring>
#include <string_view>

#include "common/colour_temperature.h"

namespace kv::tools {

bool NamesTemperature(const char *text) {
  const std::size_t length = std::strlen(text);
  return length > 0 && (text[length - 1] == 'K' || text[length - 1] == 'k');
}

std::optional<ULONG> TemperatureArgument(const char *text) {
  if (!NamesTemperature(text)) return std::nullopt;
  const std::string_view digits(text, std::strlen(text) - 1);
  const std::optional<unsigned> kelvin = KelvinOfDigits(digits);
  if (!kelvin) return std::nullopt;
  return ULONG{*kelvin};
}

}  // namespace kv::tools
