// Colour temperatures and Kelvo's percentages: the whitepoint of the Planckian locus from
// 1000 K to 6500 K, as the desktops' night lights and the command-line night lights warm a
// screen with it, in 100 K steps and linear in between (the published table of Ingo Thies,
// 2013). Red stays at 100 % over this range; green and blue are the channels' factors.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

namespace kv {

inline constexpr unsigned kWarmestKelvin = 1000;
inline constexpr unsigned kNeutralKelvin = 6500;  // every channel at 100 %
inline constexpr unsigned kKelvinStep = 100;

struct ChannelFactors {
  double green, blue;  // 0..1; red is 1
};

// clang-format off
inline constexpr std::array<ChannelFactors, (kNeutralKelvin - kWarmestKelvin) / kKelvinStep + 1>
    kPlanckianWhitepoints{{
        {0.18172716, 0.00000000},  // 1000 K
        {0.25503671, 0.00000000},  // 1100 K
        {0.30942099, 0.00000000},  // 1200 K
        {0.35357379, 0.00000000},  // 1300 K
        {0.39091524, 0.00000000},  // 1400 K
        {0.42322816, 0.00000000},  // 1500 K
        {0.45159884, 0.00000000},  // 1600 K
        {0.47675916, 0.00000000},  // 1700 K
        {0.49923747, 0.00000000},  // 1800 K
        {0.51943421, 0.00000000},  // 1900 K
        {0.54360078, 0.08679949},  // 2000 K
        {0.56618736, 0.14065513},  // 2100 K
        {0.58734976, 0.18362641},  // 2200 K
        {0.60724493, 0.22137978},  // 2300 K
        {0.62600248, 0.25591950},  // 2400 K
        {0.64373109, 0.28819679},  // 2500 K
        {0.66052319, 0.31873863},  // 2600 K
        {0.67645822, 0.34786758},  // 2700 K
        {0.69160518, 0.37579588},  // 2800 K
        {0.70602449, 0.40267128},  // 2900 K
        {0.71976951, 0.42860152},  // 3000 K
        {0.73288760, 0.45366838},  // 3100 K
        {0.74542112, 0.47793608},  // 3200 K
        {0.75740814, 0.50145662},  // 3300 K
        {0.76888303, 0.52427322},  // 3400 K
        {0.77987699, 0.54642268},  // 3500 K
        {0.79041843, 0.56793692},  // 3600 K
        {0.80053332, 0.58884417},  // 3700 K
        {0.81024551, 0.60916971},  // 3800 K
        {0.81957693, 0.62893653},  // 3900 K
        {0.82854786, 0.64816570},  // 4000 K
        {0.83717703, 0.66687674},  // 4100 K
        {0.84548188, 0.68508786},  // 4200 K
        {0.85347859, 0.70281616},  // 4300 K
        {0.86118227, 0.72007777},  // 4400 K
        {0.86860704, 0.73688797},  // 4500 K
        {0.87576611, 0.75326132},  // 4600 K
        {0.88267187, 0.76921169},  // 4700 K
        {0.88933596, 0.78475236},  // 4800 K
        {0.89576933, 0.79989606},  // 4900 K
        {0.90198230, 0.81465502},  // 5000 K
        {0.90963069, 0.82838210},  // 5100 K
        {0.91710889, 0.84190889},  // 5200 K
        {0.92441842, 0.85523742},  // 5300 K
        {0.93156127, 0.86836903},  // 5400 K
        {0.93853986, 0.88130458},  // 5500 K
        {0.94535695, 0.89404470},  // 5600 K
        {0.95201559, 0.90658983},  // 5700 K
        {0.95851906, 0.91894041},  // 5800 K
        {0.96487079, 0.93109690},  // 5900 K
        {0.97107439, 0.94305985},  // 6000 K
        {0.97713351, 0.95482993},  // 6100 K
        {0.98305189, 0.96640795},  // 6200 K
        {0.98883326, 0.97779486},  // 6300 K
        {0.99448139, 0.98899179},  // 6400 K
        {1.00000000, 1.00000000},  // 6500 K
}};
// clang-format on

// Percentages of red, green and blue, 0..100, not rounded.
struct TemperaturePercentages {
  double r, g, b;
};

// A temperature's percentages; temperatures beyond 1000..6500 K take the nearer end.
inline TemperaturePercentages PercentagesOfTemperature(unsigned kelvin) {
  kelvin = std::clamp(kelvin, kWarmestKelvin, kNeutralKelvin);
  const std::size_t row = (kelvin - kWarmestKelvin) / kKelvinStep;
  const double within = static_cast<double>((kelvin - kWarmestKelvin) % kKelvinStep) / kKelvinStep;
  const ChannelFactors low = kPlanckianWhitepoints[row];
  const ChannelFactors high =
      kPlanckianWhitepoints[std::min(row + 1, kPlanckianWhitepoints.size() - 1)];
  return {100, 100 * (low.green + (high.green - low.green) * within),
          100 * (low.blue + (high.blue - low.blue) * within)};
}

// The temperature, to the kelvin, whose percentages lie nearest to these (least squares
// over the three channels); 6500 K for 100/100/100.
inline unsigned NearestTemperature(double r, double g, double b) {
  unsigned nearest = kNeutralKelvin;
  double best = std::numeric_limits<double>::infinity();
  for (unsigned kelvin = kNeutralKelvin; kelvin >= kWarmestKelvin; --kelvin) {
    const TemperaturePercentages at = PercentagesOfTemperature(kelvin);
    const double distance =
        (at.r - r) * (at.r - r) + (at.g - g) * (at.g - g) + (at.b - b) * (at.b - b);
    if (distance < best) {
      best = distance;
      nearest = kelvin;
    }
  }
  return nearest;
}

// A temperature as the command lines write it, without its unit: decimal digits only (no
// sign, no white space, at least one), 1000 to 6500; anything else gives nothing.
inline std::optional<unsigned> KelvinOfDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned kelvin = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    // Past the neutral end the value stops growing, so any number of digits is safe.
    if (kelvin <= kNeutralKelvin) kelvin = kelvin * 10 + static_cast<unsigned>(digit - '0');
  }
  if (kelvin < kWarmestKelvin || kelvin > kNeutralKelvin) return std::nullopt;
  return kelvin;
}

}  // namespace kv
