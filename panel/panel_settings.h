// The control panel's settings record, its colour presets and the colour arithmetic that
// turns a preset, the intensity and the brightness into the filter's three percentages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/default_percentages.h"

namespace kv::panel {

inline constexpr std::int32_t kPresetCount = 13;
inline constexpr std::int32_t kCustomMode = 12;  // the preset row that stands for CustomR/G/B

// Every field carries the name of its profile key; the initial values are the defaults.
struct PanelSettings {
  std::int32_t On = 1;
  std::int32_t ModeId = 0;  // WARM
  std::int32_t Intensity = 100;
  std::int32_t Brightness = 100;
  std::int32_t Lang = 1;  // 0 German, 1 English
  std::int32_t Accepted = 0;
  std::int32_t CustomR = kDefaultPctR;
  std::int32_t CustomG = kDefaultPctG;
  std::int32_t CustomB = kDefaultPctB;
  std::int32_t SchedOn = 0;
  std::int32_t SchedFrom = 1200;  // 20:00, minutes after local midnight
  std::int32_t SchedTo = 420;     // 07:00
  // The window runs from sunset to sunrise instead of SchedFrom to SchedTo.
  std::int32_t SchedSun = 0;
  // Where the sun is reckoned, in decimal degrees, north and east positive; unset: at the
  // place the system's time zone names.
  std::optional<double> Latitude, Longitude;
  // Minutes over which the warmth comes in after the window opens and goes before it
  // closes: 0 at once, 1..kLongestTransition gradually; unset: gradually with the sun's
  // dusk and dawn, at once with fixed times.
  std::optional<std::int32_t> Transition;
  // Night mode is paused until this instant (seconds since 1970, UTC): off meanwhile, back
  // by itself then. Unset: no pause.
  std::optional<std::int64_t> PausedUntil;

  bool operator==(const PanelSettings &) const = default;
};

struct Rgb {
  std::int32_t r, g, b;
  bool operator==(const Rgb &) const = default;
};

struct PresetRow {
  const char *id;  // as stored in the profile
  const char *englishName;
  const char *germanName;
  Rgb percent;
};

inline constexpr std::array<PresetRow, kPresetCount> PresetTable{{
    {"WARM", "Warm", "Warm", {kDefaultPctR, kDefaultPctG, kDefaultPctB}},
    {"CANDLE", "Candlelight", "Kerzenlicht", {100, 58, 22}},
    {"NIGHT", "Night", "Nacht", {100, 70, 40}},
    {"SEPIA", "Sepia", "Sepia", {100, 90, 70}},
    {"AMBER", "Amber", "Bernstein", {100, 45, 8}},
    {"COMPAQ", "Compaq amber", "Compaq-Amber", {100, 30, 1}},
    {"YELLOW", "Yellow", "Gelb", {100, 80, 3}},
    {"GREEN", "Green", "Grün", {35, 100, 35}},
    {"P1", "P1 phosphor", "P1-Phosphor", {20, 100, 35}},
    {"GAMEBOY", "Game Boy", "Game Boy", {75, 85, 20}},
    {"RED", "Red", "Rot", {100, 10, 5}},
    {"PINK", "Pink", "Pink", {100, 45, 70}},
    {"CUSTOM",
     "Custom",
     "Eigene",
     {kDefaultPctR, kDefaultPctG, kDefaultPctB}},  // percentages unused: CustomR/G/B
}};

// The display name of a preset row in the settings' language.
const char *PresetName(const PanelSettings &settings, std::int32_t row);

// The preset's own percentages, or CustomR/G/B for the custom colour.
Rgb BaseRgb(const PanelSettings &settings);

// The percentages that go to the filter: the base colour's shift from white scaled by the
// intensity, then all three channels by the brightness; each 1..100.
Rgb EffectiveRgb(const PanelSettings &settings);

}  // namespace kv::panel
