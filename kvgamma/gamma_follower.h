// The display's ramps following night mode: the original ramp of each output, saved when
// the output is first seen (or found changed by someone else), warmed as night mode says,
// at once or in a fade, and put back at the end. With kept ramps, every ramp is kept as
// kvgamma's own before it is written, so a later kvgamma recognises it and warms the
// kept original instead.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/counter_words.h"
#include "kvgamma/gamma_backend.h"
#include "kvgamma/kept_ramps.h"
#include "kvgamma/ramp_warming.h"

namespace kv::kvgamma {

// Night mode's warmth as the filter's counter block holds it now.
inline Warmth WarmthOfCounters(const ULONG *counters) {
  const counter::ConfigWords config = counter::LoadConfigWords(counters);
  return WarmthOf(config.enabled, config.r, config.g, config.b);
}

// Whether the output bears one of these names; every output counts when none is named.
bool NamedOneOf(const GammaOutput &output, const std::vector<std::string> &names);

class GammaFollower {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Originals {
    kAsFound,   // what each output shows when first seen
    kIdentity,  // identity whatever it shows: running again never compounds the warming
  };

  // `kept` (optional) outlives the follower; `names` names the outputs that follow
  // (empty: all of them).
  GammaFollower(GammaBackend &display, Originals originals, Clock::duration fade,
                KeptRamps *kept = nullptr, std::vector<std::string> names = {});

  struct Scan {
    std::size_t outputs = 0;             // outputs followed after the scan
    std::vector<OutputId> withoutGamma;  // first seen now, with no ramp to set
  };

  // What is to be said once, as it happens: outputs whose ramps another program keeps
  // setting, and why the originals could not be kept.
  struct Notes {
    std::vector<OutputId> setByAnother;
    std::string keepProblem;
  };

  // Brings the outputs up to date with the display, reading their ramps together. One
  // seen for the first time, or whose ramp is no longer the one written last (a new
  // monitor, a driver that reset the ramp on a mode change, another program's
  // calibration), has its ramp saved as its original and shows the current warmth; one
  // that is gone is forgotten. A ramp kvgamma made is never an original: one that shows
  // a ramp made from its original or an earlier one of this run (a program that saved
  // kvgamma's ramp and put it back) gets that original again, and one seen for the first
  // time that shows a ramp kvgamma kept as its own gets the kept original.
  Scan Rescan();
  // The notes since the last call; each thing is noted once in a run.
  Notes TakeNotes();

  // Sets where the ramps go: at once without a fade, else from where they stand now.
  // The same target again changes nothing.
  void Follow(Warmth target, Clock::time_point now);
  // Writes the ramps the fade has reached by now.
  void Step(Clock::time_point now);
  bool fading() const { return fading_; }
  Warmth position() const { return position_; }

  // Every output's original back; nothing is kept any more, except the originals that
  // could not be written back.
  void Restore();

  // One wake-up of the resident follower: the ramps head for night mode as the counter
  // block holds it now, and a fade moves on.
  void FollowCounters(const ULONG *counters, Clock::time_point now) {
    Follow(WarmthOfCounters(counters), now);
    Step(now);
  }

 private:
  struct Output {
    OutputId id;
    GammaRamp original;
    GammaRamp written;               // as the display reads it back
    std::vector<GammaRamp> earlier;  // originals replaced in this run, the newest last
    int othersRamps = 0;             // ramps of other programs taken as originals
  };

  // The original that `shown` was made from by kvgamma: the output's own or an earlier
  // one; null for another program's ramp.
  const GammaRamp *MadeFrom(const Output &output, const GammaRamp &shown) const;
  void KeepSaved();

  // Writes the warm ramp of each of these outputs.
  void Write(const std::vector<Output *> &outputs);
  void WriteAll();
  void Keep(const Output &output, std::vector<GammaRamp> ours);

  GammaBackend &display_;
  Originals originals_;
  Clock::duration fade_;
  KeptRamps *kept_;
  std::vector<std::string> names_;
  std::vector<Output> outputs_;
  std::set<OutputId> reportedWithoutGamma_;
  WarmthsUsed used_;  // every warmth written in this run
  Notes notes_;
  bool keepProblemNoted_ = false;
  Warmth position_;  // on the display now; unwarmed until the first Follow
  Warmth from_, target_;
  Clock::time_point fadeStart_;
  bool fading_ = false;
};

}  // namespace kv::kvgamma
