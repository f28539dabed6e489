/*
 * Computes the gamma tables for night mode, with no display access or state beyond the sets in
 * WarmthsUsed. WarmthOf turns settings into hundredths of a percent, WarmthBetween steps between
 * two such warmths, and WarmedRamp resamples an original ramp with the result. WarmthsUsed::Made
 * repeats the same index arithmetic to recognise a ramp made that way, so WarmedChannel and
 * IsWarmedChannel must round alike.
 */
#include "kvgamma/ramp_warming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv::kvgamma {
namespace {

constexpr std::uint32_t kTopLevel = 65535;

// 0 becomes 1 % (100) and 250 becomes 100 % (10000), so the index taken in WarmedChannel never
// passes k.
ULONG ClampedHundredths(ULONG pct) { return std::clamp<ULONG>(pct, 1, 100) * 100; }

std::vector<std::uint16_t> WarmedChannel(const std::vector<std::uint16_t> &original,
                                         ULONG hundredths) {
  std::vector<std::uint16_t> warmed(original.size());
  // At 6500, entry 255 reads original[165], since 255 x 6500 / 10000 is 165.75 and the division
  // drops the rest. The product is made in 64 bits so that it cannot overflow first.
  for (std::size_t k = 0; k < original.size(); ++k)
    warmed[k] = original[static_cast<std::size_t>(std::uint64_t{k} * hundredths / kFullPercent)];
  return warmed;
}

// Whether `shown` is WarmedChannel(original, hundredths), without making it.
bool IsWarmedChannel(const std::vector<std::uint16_t> &original,
                     const std::vector<std::uint16_t> &shown, ULONG hundredths) {
  if (shown.size() != original.size()) return false;
  for (std::size_t k = 0; k < original.size(); ++k)
    if (shown[k] !=
        original[static_cast<std::size_t>(std::uint64_t{k} * hundredths / kFullPercent)])
      return false;
  return true;
}

// With nothing in `used` the answer is false, even for an unchanged channel.
bool MadeWithOneOf(const std::vector<std::uint16_t> &original,
                   const std::vector<std::uint16_t> &shown, const std::set<ULONG> &used) {
  return std::any_of(used.begin(), used.end(), [&](ULONG hundredths) {
    return IsWarmedChannel(original, shown, hundredths);
  });
}

ULONG ChannelBetween(ULONG from, ULONG to, double fraction) {
  // Signed through double, because a fade may go down: from 10000 to 6500 at 0.5 the step is
  // -1750, giving 8250.
  const double step = (static_cast<double>(to) - static_cast<double>(from)) * fraction;
  return static_cast<ULONG>(static_cast<std::int64_t>(from) + std::llround(step));
}

}  // namespace

Warmth WarmthOf(ULONG enabled, ULONG pctR, ULONG pctG, ULONG pctB) {
  if (enabled == 0) return {};
  return {ClampedHundredths(pctR), ClampedHundredths(pctG), ClampedHundredths(pctB)};
}

GammaRamp IdentityRamp(std::size_t size) {
  std::vector<std::uint16_t> levels(size, kTopLevel);
  // size > 1 keeps the divisor from being zero; a single entry stays at full level.
  for (std::size_t k = 0; size > 1 && k < size; ++k)
    levels[k] = static_cast<std::uint16_t>(std::uint64_t{k} * kTopLevel / (size - 1));
  return {levels, levels, levels};
}

GammaRamp OriginalRamp(const GammaRamp &found) {
  const auto zero = [](const std::vector<std::uint16_t> &levels) {
    return std::all_of(levels.begin(), levels.end(), [](std::uint16_t v) { return v == 0; });
  };
  // One channel with a level above zero is enough to keep the ramp as found.
  if (zero(found.red) && zero(found.green) && zero(found.blue)) return IdentityRamp(found.size());
  return found;
}

GammaRamp WarmedRamp(const GammaRamp &original, Warmth warmth) {
  return {WarmedChannel(original.red, warmth.r), WarmedChannel(original.green, warmth.g),
          WarmedChannel(original.blue, warmth.b)};
}

void WarmthsUsed::Add(Warmth warmth) {
  red_.insert(warmth.r);
  green_.insert(warmth.g);
  blue_.insert(warmth.b);
}

bool WarmthsUsed::Made(const GammaRamp &original, const GammaRamp &shown) const {
  return MadeWithOneOf(original.red, shown.red, red_) &&
         MadeWithOneOf(original.green, shown.green, green_) &&
         MadeWithOneOf(original.blue, shown.blue, blue_);
}

Warmth WarmthBetween(Warmth from, Warmth to, double fraction) {
  // Written as a negation so that NaN also ends at `to`.
  if (!(fraction < 1)) return to;
  fraction = std::max(fraction, 0.0);
  return {ChannelBetween(from.r, to.r, fraction), ChannelBetween(from.g, to.g, fraction),
          ChannelBetween(from.b, to.b, fraction)};
}

}  // namespace kv::kvgamma
