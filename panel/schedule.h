// The daily schedule: night mode on inside a time window, off outside it. It acts on
// transitions only, so a switch made by hand between two boundaries stands until the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panel/filter_link.h"
#include "panel/panel_settings.h"

namespace kv::panel {

// Minutes after local midnight, 0..1439, seconds ignored.
using MinuteClock = std::function<std::int32_t()>;

// The local wall clock.
std::int32_t MinutesNow();

// Whether minute t lies in the settings' window: the start minute belongs to it, the end
// minute does not; a window that starts where it ends is never entered; a start after
// the end crosses midnight.
bool InScheduleWindow(const PanelSettings &settings, std::int32_t t);

class Schedule {
 public:
  explicit Schedule(MinuteClock clock = MinutesNow) : clock_(std::move(clock)) {}

  // True when the schedule has just set On and configured the filter. With reload, the
  // settings are first loaded again from the profile.
  bool Evaluate(bool reload, const std::string &profilePath, PanelSettings &settings,
                FilterLink &link);

  // Inside the window now, by the schedule's clock.
  bool InWindowNow(const PanelSettings &settings) const;

  // -1 undecided (the next evaluation decides afresh), 0 outside, 1 inside.
  std::int32_t lastSchedState() const { return lastSchedState_; }
  void SetLastSchedState(std::int32_t state) { lastSchedState_ = state; }

 private:
  MinuteClock clock_;
  std::int32_t lastSchedState_ = -1;
};

}  // namespace kv::panel
