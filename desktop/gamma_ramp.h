// A colour lookup table (gamma ramp) as displays take it: for each channel, the output
// level (0..65535) of each input level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::desktop {

// The largest gamma size taken from any display: real ones have a few thousand entries,
// and a ramp costs six bytes an entry, in memory and in the kept ramps' file.
inline constexpr std::size_t kMaxGammaSize = 65536;

struct GammaRamp {
  std::vector<std::uint16_t> red, green, blue;

  std::size_t size() const { return red.size(); }
  // All three channels of one size, and not empty: what a display can be given.
  bool whole() const { return size() > 0 && green.size() == size() && blue.size() == size(); }
  bool operator==(const GammaRamp &) const = default;
};

}  // namespace kv::desktop
