#include "tools/temperature_argument.h"

#include <cstring>

#include "common/colour_temperature.h"

namespace kv::tools {

bool NamesTemperature(const char *text) {
  const std::size_t length = std::strlen(text);
  return length > 0 && (text[length - 1] == 'K' || text[length - 1] == 'k');
}

std::optional<ULONG> TemperatureArgument(const char *text) {
  if (!NamesTemperature(text)) return std::nullopt;
  const char *const unit = text + std::strlen(text) - 1;
  if (text == unit) return std::nullopt;
  // Beyond the neutral end the value stops growing, so any number of digits is safe.
  ULONG kelvin = 0;
  for (const char *digit = text; digit != unit; ++digit) {
    if (*digit < '0' || *digit > '9') return std::nullopt;
    if (kelvin <= kNeutralKelvin) kelvin = kelvin * 10 + static_cast<ULONG>(*digit - '0');
  }
  if (kelvin < kWarmestKelvin || kelvin > kNeutralKelvin) return std::nullopt;
  return kelvin;
}

}  // namespace kv::tools
