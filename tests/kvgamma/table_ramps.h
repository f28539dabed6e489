// The 256-entry ramps of the program tests (an Xvfb CRTC's size): identity, a calibration
// of its own per channel and CRTC, and a ramp warmed through the filter's own tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/kv_types.h"
#include "filter/colour_tables.h"
#include "tests/kvgamma/ramp_levels.h"

namespace kv::test {

inline constexpr std::size_t kXvfbGammaSize = 256;

inline desktop::GammaRamp Identity() {
  return Levels(kXvfbGammaSize,
                [](std::size_t k, std::size_t) { return static_cast<std::uint16_t>(k * 257); });
}

inline desktop::GammaRamp Calibrated(std::size_t crtc) {
  return Levels(kXvfbGammaSize, [crtc](std::size_t k, std::size_t channel) {
    return static_cast<std::uint16_t>(k * k + 300 * channel + 7 * crtc);
  });
}

// Entry k of each channel: original[table(k)], with the filter's own warming table; from
// identity that is the table times 257.
inline desktop::GammaRamp Composed(const desktop::GammaRamp &original, ULONG r, ULONG g, ULONG b) {
  desktop::GammaRamp ramp = original;
  for (ULONG k = 0; k < kXvfbGammaSize; ++k) {
    ramp.red[k] = original.red[kv::ForwardTableEntry(k, r)];
    ramp.green[k] = original.green[kv::ForwardTableEntry(k, g)];
    ramp.blue[k] = original.blue[kv::ForwardTableEntry(k, b)];
  }
  return ramp;
}

}  // namespace kv::test
