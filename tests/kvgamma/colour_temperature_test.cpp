// Temperatures and percentages through the Planckian whitepoints: the ends of the range,
// the table's own rows, Kelvo's default and every preset of the panel.
#include "common/colour_temperature.h"

#include <gtest/gtest.h>

#include <cmath>

#include "panel/panel_settings.h"

namespace {

using kv::NearestTemperature;
using kv::PercentagesOfTemperature;

TEST(ColourTemperatureTest, TemperaturesGiveTheTablesPercentagesLinearInBetween) {
  const struct {
    unsigned kelvin;
    double g, b;
  } cases[] = {
      {6500, 100, 100},
      {9000, 100, 100},  // the neutral end, and beyond it
      {1000, 18.172716, 0},
      {500, 18.172716, 0},  // the warm end, and beyond it
      {4000, 82.854786, 64.816570},
      {4050, 83.2862445, 65.752122},
  };
  for (const auto &c : cases) {
    const kv::TemperaturePercentages at = PercentagesOfTemperature(c.kelvin);
    EXPECT_EQ(at.r, 100) << c.kelvin;
    EXPECT_NEAR(at.g, c.g, 1e-6) << c.kelvin;
    EXPECT_NEAR(at.b, c.b, 1e-6) << c.kelvin;
  }
}

TEST(ColourTemperatureTest, PercentagesFindTheNearestTemperature) {
  EXPECT_EQ(NearestTemperature(100, 100, 100), 6500u);
  EXPECT_EQ(NearestTemperature(100, 1, 1), 1000u);
  const unsigned warm = NearestTemperature(100, 85, 65);  // Kelvo's default
  EXPECT_NEAR(warm, 4050, 50);
  EXPECT_NEAR(PercentagesOfTemperature(warm).g, 85, 2);
  // A temperature's own percentages come back to it.
  for (unsigned kelvin = 1800; kelvin <= 6500; kelvin += 350) {
    const kv::TemperaturePercentages at = PercentagesOfTemperature(kelvin);
    EXPECT_EQ(NearestTemperature(at.r, at.g, at.b), kelvin);
  }
  // Every preset maps into the range; those near the locus close to their own colour.
  for (const kv::panel::PresetRow &preset : kv::panel::PresetTable) {
    const unsigned kelvin =
        NearestTemperature(preset.percent.r, preset.percent.g, preset.percent.b);
    EXPECT_GE(kelvin, kv::kWarmestKelvin) << preset.id;
    EXPECT_LE(kelvin, kv::kNeutralKelvin) << preset.id;
  }
  for (const char *nearLocus : {"WARM", "NIGHT", "SEPIA", "CANDLE"})
    for (const kv::panel::PresetRow &preset : kv::panel::PresetTable)
      if (std::string_view(preset.id) == nearLocus) {
        const kv::TemperaturePercentages at = PercentagesOfTemperature(
            NearestTemperature(preset.percent.r, preset.percent.g, preset.percent.b));
        EXPECT_LT(std::hypot(at.g - preset.percent.g, at.b - preset.percent.b), 8) << preset.id;
      }
}

}  // namespace
