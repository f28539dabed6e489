// Gamma ramps for the tests, written channel by channel from a formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "desktop/gamma_ramp.h"

namespace kv::test {

// `size` entries per channel, entry k of channel c (0 red, 1 green, 2 blue) being level(k, c).
inline desktop::GammaRamp Levels(
    std::size_t size,
    const std::function<std::uint16_t(std::size_t k, std::size_t channel)> &level) {
  desktop::GammaRamp ramp;
  for (std::size_t k = 0; k < size; ++k) {
    ramp.red.push_back(level(k, 0));
    ramp.green.push_back(level(k, 1));
    ramp.blue.push_back(level(k, 2));
  }
  return ramp;
}

}  // namespace kv::test
