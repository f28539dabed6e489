// Pausing night mode for a while, for a film or a photo: it goes off at once and comes
// back by itself when the pause ends, unless the user switched meanwhile. The end is kept
// in the profile (PausedUntil), so a pause outlives a log-out and a restart.
#pragma once

#include <ctime>
#include <optional>

#include "panel/filter_link.h"
#include "panel/panel_settings.h"
#include "panel/schedule.h"

namespace kv::panel {

enum class PauseLength {
  kOneHour,
  kUntilTomorrow,  // until the schedule would next switch on; without one, the next morning
};

// The morning a pause "until tomorrow" ends at when no schedule says otherwise.
inline constexpr std::int32_t kPauseMorningMinute = 7 * 60;

// The schedule's next switch after an instant: on (into the night window) or off.
struct ScheduledSwitch {
  bool on = false;
  std::time_t at = 0;
  bool operator==(const ScheduledSwitch &) const = default;
};

// The first switch of the schedule after `now` into the window (on) or out of it (off),
// within two days; nullopt with the schedule off, an empty window, or a polar day or night.
std::optional<ScheduledSwitch> NextScheduledSwitch(const PanelSettings &settings, std::time_t now,
                                                   bool on);

// When a pause that starts at `now` ends.
std::time_t PauseEnd(PauseLength length, const PanelSettings &settings, std::time_t now);

// Whether the settings hold a pause that lasts at `now`.
bool PausedAt(const PanelSettings &settings, std::time_t now);

// A pause at `now`: while it lasts the schedule's boundaries pass unseen, so that its end
// switches only once; once over it ends with night mode as the schedule would have it,
// sent at the depth of now. False without a pause.
bool HoldOrEndPause(PanelSettings &settings, Schedule &schedule, FilterLink &link, std::time_t now);

}  // namespace kv::panel
