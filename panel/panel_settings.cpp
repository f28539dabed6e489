#include "panel/panel_settings.h"

#include <algorithm>

namespace kv::panel {
namespace {

// The row of a normalised ModeId; a stray value counts as the first row rather than
// reading outside the table.
const PresetRow &RowOf(std::int32_t modeId) {
  return PresetTable[modeId >= 0 && modeId < kPresetCount ? modeId : 0];
}

// Both roundings are half up; the operands are non-negative for normalised settings.
// 64-bit intermediates keep a stray out-of-range field from overflowing.
std::int32_t EffectiveChannel(std::int32_t base, std::int32_t intensity, std::int32_t brightness) {
  const std::int64_t shift = ((100 - std::int64_t{base}) * intensity + 50) / 100;
  const std::int64_t warmed = std::clamp<std::int64_t>(100 - shift, 1, 100);
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>((warmed * brightness + 50) / 100, 1, 100));
}

}  // namespace

const char *PresetName(const PanelSettings &settings, std::int32_t row) {
  const PresetRow &preset = RowOf(row);
  return settings.Lang == 0 ? preset.germanName : preset.englishName;
}

Rgb BaseRgb(const PanelSettings &settings) {
  if (settings.ModeId == kCustomMode) return {settings.CustomR, settings.CustomG, settings.CustomB};
  return RowOf(settings.ModeId).percent;
}

Rgb EffectiveRgb(const PanelSettings &settings) {
  const Rgb base = BaseRgb(settings);
  return {EffectiveChannel(base.r, settings.Intensity, settings.Brightness),
          EffectiveChannel(base.g, settings.Intensity, settings.Brightness),
          EffectiveChannel(base.b, settings.Intensity, settings.Brightness)};
}

}  // namespace kv::panel
