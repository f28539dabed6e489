// Dusk and dawn that come gradually: how deep into the night the schedule stands at an
// instant, and the percentages the filter gets at that depth. Inside the night window the
// warmth comes in from white (depth 0) to the user's colour (kFullNight) and goes the
// same way before the window closes.
#pragma once

#include <cstdint>

#include "panel/panel_settings.h"

namespace kv::panel {

inline constexpr std::int32_t kFullNight = 1000;           // depth: the user's colour
inline constexpr std::int32_t kLongestTransition = 120;    // minutes
inline constexpr std::int32_t kTransitionWhenChosen = 30;  // minutes, from the window's menu

// The sun's centre this far below the horizon ends civil dusk: the warmth is full there.
inline constexpr double kCivilTwilightDepth = 6;

// Whether the schedule brings the night in gradually: with the sun unless Transition is
// 0, with fixed times when Transition is 1 or more.
bool GradualTransitions(const PanelSettings &settings);

// Chooses gradual dusk and dawn (kTransitionWhenChosen minutes with fixed times; the sun
// brings its own) or switching at once (Transition 0).
void SetGradualTransitions(PanelSettings &settings, bool gradual);

// The percentages at a depth: each channel's distance from 100 scaled by depth/kFullNight,
// rounded to the nearest point.
Rgb FadedRgb(Rgb full, std::int32_t depth);

// The depth inside a fixed window from `from` to `to` (minutes after local midnight) with
// a transition of `minutes`, at `second` seconds after local midnight: rising over the
// first `minutes` after from, falling over the last before to; kFullNight between, and
// outside the window.
std::int32_t FixedWindowDepth(std::int32_t from, std::int32_t to, std::int32_t minutes,
                              std::int32_t second);

// The depth while the sun's centre stands at `elevation` degrees: 0 down to sunset's
// -0.833, kFullNight from kCivilTwilightDepth below the horizon on.
std::int32_t SunDepth(double elevation);

}  // namespace kv::panel
