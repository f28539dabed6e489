// The display's ramps following night mode: the original ramp of each CRTC, saved when
// the CRTC is first seen (or found changed by someone else), warmed as night mode says,
// at once or in a fade, and put back at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <set>
#include <vector>

#include "common/counter_words.h"
#include "platform/gamma_ramps.h"
#include "tools/ramp_warming.h"

namespace kv::tools {

// Night mode as the filter's counter block holds it: switch, percentages, changes.
struct NightWords {
  ULONG enabled = 0, r = 0, g = 0, b = 0, changes = 0;
  bool operator==(const NightWords &) const = default;
};

// The filter's clients write the words while they are read: each is one relaxed load.
inline NightWords ReadNightWords(const ULONG *counters) {
  const auto word = [counters](ULONG k) {
    return std::atomic_ref<ULONG>(const_cast<ULONG &>(counters[k])).load(std::memory_order_relaxed);
  };
  return {word(counter::kCfgEnabled), word(counter::kCfgR), word(counter::kCfgG),
          word(counter::kCfgB), word(counter::kCfgChanges)};
}

inline Warmth WarmthOf(const NightWords &words) {
  return WarmthOf(words.enabled, words.r, words.g, words.b);
}

class GammaFollower {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Originals {
    kAsFound,   // what each CRTC shows when first seen
    kIdentity,  // identity whatever it shows: running again never compounds the warming
  };

  GammaFollower(platform::GammaRamps &display, Originals originals, Clock::duration fade);

  struct Scan {
    std::size_t crtcs = 0;                       // CRTCs followed after the scan
    std::vector<platform::CrtcId> withoutGamma;  // first seen now, with no ramp to set
  };

  // Brings the CRTCs up to date with the display. One seen for the first time, or whose
  // ramp is no longer the one written last (a new monitor, a driver that reset the ramp on
  // a mode change), has its ramp saved as its original and shows the current warmth; one
  // that is gone is forgotten.
  Scan Rescan();

  // Sets where the ramps go: at once without a fade, else from where they stand now.
  void Follow(Warmth target, Clock::time_point now);
  // Writes the ramps the fade has reached by now.
  void Step(Clock::time_point now);
  bool fading() const { return fading_; }
  Warmth position() const { return position_; }

  // Every CRTC's original back.
  void Restore();

 private:
  struct Crtc {
    platform::CrtcId id;
    GammaRamp original;
    GammaRamp written;  // as the display reads it back
  };

  void Write(Crtc &crtc);

  platform::GammaRamps &display_;
  Originals originals_;
  Clock::duration fade_;
  std::vector<Crtc> crtcs_;
  std::set<platform::CrtcId> reportedWithoutGamma_;
  Warmth position_;  // on the display now; unwarmed until the first Follow
  Warmth from_, target_;
  Clock::time_point fadeStart_;
  bool fading_ = false;
};

}  // namespace kv::tools
