// Night mode's default warming, in percent of each channel: the filter's initial
// configuration, kvctl's when none is given, the panel's Warm preset and custom colour.
#pragma once

namespace kv {

inline constexpr int kDefaultPctR = 100;
inline constexpr int kDefaultPctG = 85;
inline constexpr int kDefaultPctB = 65;

}  // namespace kv
