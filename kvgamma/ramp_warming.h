// Warming a CRTC's gamma ramp the way the filter warms a colour: each channel's input
// level scaled down by its percentage, rounded down, and then shown through the ramp the
// display had before, so a calibrated display keeps its calibration.
#pragma once

#include <cstddef>
#include <set>

#include "common/kv_types.h"
#include "desktop/gamma_ramp.h"

namespace kv::kvgamma {

using kv::desktop::GammaRamp;

// Percentages in hundredths, so that a fade can stand between two whole percents.
inline constexpr ULONG kFullPercent = 10000;  // 100 %: the channel as it is

struct Warmth {
  ULONG r = kFullPercent, g = kFullPercent, b = kFullPercent;
  bool operator==(const Warmth &) const = default;
};

// Night mode's warmth: its percentages when on, clamped to 1..100 as the filter clamps
// them; none when off.
Warmth WarmthOf(ULONG enabled, ULONG pctR, ULONG pctG, ULONG pctB);

// Entry k is k scaled to 0..65535: k x 257 for 256 entries.
GammaRamp IdentityRamp(std::size_t size);

// The ramp a CRTC is found with, as the original to warm from. All zeros (what some
// virtual servers report for a ramp nobody set) would blacken the screen: that counts as
// identity.
GammaRamp OriginalRamp(const GammaRamp &found);

// Entry k of each channel becomes original[floor(k x pct / 100)]; from a 256-entry
// identity that is the filter's own table times 257.
GammaRamp WarmedRamp(const GammaRamp &original, Warmth warmth);

// The percentages (in hundredths) that ramps were warmed with, channel by channel: what
// tells a ramp kvgamma made from an original from any other.
class WarmthsUsed {
 public:
  void Add(Warmth warmth);
  // Whether `shown` is `original` warmed with percentages used here, each channel with
  // one of its own.
  bool Made(const GammaRamp &original, const GammaRamp &shown) const;

 private:
  std::set<ULONG> red_, green_, blue_;
};

// Where a fade from `from` to `to` stands after `fraction` (0..1) of its time: each
// channel's percentage linear in between, rounded to the hundredth; exactly `to` at 1.
Warmth WarmthBetween(Warmth from, Warmth to, double fraction);

}  // namespace kv::kvgamma
