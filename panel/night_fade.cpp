/*
 * Converts a time of day or the sun's elevation into an integer depth, and a depth into channel
 * percentages. FixedWindowDepth and SunDepth are two alternative sources of that depth, and
 * FadedRgb applies it to a colour. The functions keep no state; only SetGradualTransitions changes
 * anything, namely the settings passed in.
 */
#include "panel/night_fade.h"

#include <algorithm>
#include <cmath>

#include "panel/sun_times.h"

namespace kv::panel {
namespace {

constexpr std::int32_t kSecondsADay = 86400;

std::int32_t FadedChannel(std::int32_t full, std::int32_t depth) {
  // 100 - round((100 - full) * depth / kFullNight), in integers.
  const std::int32_t shift = 100 - full;
  // Adding half the divisor rounds to nearest as long as full is at most 100. For full 45 at depth
  // 500, (55000 + 1000) / 2000 = 28, giving 72.
  return 100 - (2 * shift * depth + kFullNight) / (2 * kFullNight);
}

}  // namespace

bool GradualTransitions(const PanelSettings &settings) {
  // An unset Transition means gradual with the sun but at once with fixed times.
  if (settings.SchedSun == 1) return settings.Transition.value_or(1) != 0;
  return settings.Transition.value_or(0) > 0;
}

void SetGradualTransitions(PanelSettings &settings, bool gradual) {
  settings.Transition = gradual ? kTransitionWhenChosen : 0;
}

Rgb FadedRgb(Rgb full, std::int32_t depth) {
  depth = std::clamp(depth, 0, kFullNight);
  return {FadedChannel(full.r, depth), FadedChannel(full.g, depth), FadedChannel(full.b, depth)};
}

std::int32_t FixedWindowDepth(std::int32_t from, std::int32_t to, std::int32_t minutes,
                              std::int32_t second) {
  if (minutes <= 0 || from == to) return kFullNight;
  // Seconds since the window opened, and until it closes, on a clock that wraps at midnight.
  const auto wrapped = [](std::int32_t seconds) {
    // The remainder of a negative number is negative in C++, hence the second step: -3600 becomes
    // 82800.
    return ((seconds % kSecondsADay) + kSecondsADay) % kSecondsADay;
  };
  const std::int32_t sinceFrom = wrapped(second - from * 60);
  const std::int32_t untilTo = wrapped(to * 60 - second);
  const std::int32_t length = wrapped((to - from) * 60);
  // For 22:00 to 06:00 the length is 28800; noon lies 50400 after the start, so it is outside.
  if (sinceFrom >= length) return kFullNight;  // outside the window
  const std::int64_t span = static_cast<std::int64_t>(minutes) * 60;
  const std::int64_t nearest = std::min(sinceFrom, untilTo);
  // With 30 minutes, 22:15 gives 900 * 1000 / 1800 = 500. A window shorter than two transitions
  // never reaches full depth: 40 minutes peak at 666.
  return static_cast<std::int32_t>(std::min<std::int64_t>(kFullNight, nearest * kFullNight / span));
}

std::int32_t SunDepth(double elevation) {
  const double below = kSunsetElevation - elevation;
  // kSunsetElevation is negative, so the sum is the span between sunset and full depth, 5.167
  // degrees. An elevation of -4 gives 612.
  const double depth = below / (kCivilTwilightDepth + kSunsetElevation) * kFullNight;
  return static_cast<std::int32_t>(std::clamp(std::floor(depth), 0.0, double{kFullNight}));
}

}  // namespace kv::panel
