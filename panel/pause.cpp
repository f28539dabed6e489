/*
 * Turns the schedule into concrete instants and measures a pause against them. The switches of the
 * surrounding days are gathered first, the earliest suitable one after now is picked from them,
 * and a pause until tomorrow takes its end from that pick. The state is the caller's: a pause is
 * nothing but PausedUntil in the settings, which is cleared here once its time has come.
 */
#include "panel/pause.h"

#include <vector>

#include "panel/schedule.h"
#include "panel/sun_times.h"

namespace kv::panel {
namespace {

constexpr std::time_t kOneHour = 3600;
constexpr int kDaysAhead = 2;

std::time_t InstantOf(LocalDate date, std::int32_t minute) {
  return static_cast<std::time_t>(UnixSecondsOf({date, minute * 60}));
}

// The schedule's switches from the day before today to two days ahead, in any order.
std::vector<ScheduledSwitch> SwitchesAround(const PanelSettings &settings, LocalDate today) {
  std::vector<ScheduledSwitch> switches;
  const std::optional<Place> place = PlaceIfFollowingTheSun(settings);
  for (int offset = -1; offset <= kDaysAhead; ++offset) {
    const LocalDate day = DaysAfter(today, offset);
    if (place) {
      const SunTimes sun = SunTimesOn(day, *place);
      // A day without both a sunrise and a sunset adds no switch; if that holds for all the days
      // looked at, PauseEnd falls back to the morning.
      if (sun.kind != SunDay::kRiseAndSet) continue;
      switches.push_back({true, InstantOf(day, sun.sunset)});
      switches.push_back({false, InstantOf(day, sun.sunrise)});
    } else if (settings.SchedFrom != settings.SchedTo) {
      switches.push_back({true, InstantOf(day, settings.SchedFrom)});
      switches.push_back({false, InstantOf(day, settings.SchedTo)});
    }
  }
  return switches;
}

}  // namespace

std::optional<ScheduledSwitch> NextScheduledSwitch(const PanelSettings &settings, std::time_t now,
                                                   bool on) {
  if (settings.SchedOn == 0) return std::nullopt;
  std::optional<ScheduledSwitch> next;
  for (const ScheduledSwitch &at : SwitchesAround(settings, LocalTimeAt(now).date))
    if (at.on == on && at.at > now && (!next || at.at < next->at)) next = at;
  return next;
}

std::time_t PauseEnd(PauseLength length, const PanelSettings &settings, std::time_t now) {
  if (length == PauseLength::kOneHour) return now + kOneHour;
  // Only a switch into the window counts. With a window from 20:00 to 07:00, a pause begun at
  // 18:00 ends at 20:00 the same day, one begun at 22:00 at 20:00 the next.
  if (const std::optional<ScheduledSwitch> on = NextScheduledSwitch(settings, now, true))
    return on->at;
  // The next morning: today's, while it is still to come, else tomorrow's.
  const LocalDate today = LocalTimeAt(now).date;
  const std::time_t morning = InstantOf(today, kPauseMorningMinute);
  return morning > now ? morning : InstantOf(DaysAfter(today, 1), kPauseMorningMinute);
}

bool PausedAt(const PanelSettings &settings, std::time_t now) {
  // The end itself is no longer paused.
  return settings.PausedUntil && now < *settings.PausedUntil;
}

bool HoldOrEndPause(PanelSettings &settings, Schedule &schedule, FilterLink &link,
                    std::time_t now) {
  if (!settings.PausedUntil) return false;
  if (!PausedAt(settings, now)) {
    settings.PausedUntil.reset();
    // On is settled before the settings go to the link. The call that ends the pause still returns
    // true; the next one returns false.
    settings.On = schedule.OnAsScheduled(settings) ? 1 : 0;
    schedule.ApplyAtDepthNow(settings, link);
  }
  schedule.FollowWindowQuietly(settings);
  return true;
}

}  // namespace kv::panel
