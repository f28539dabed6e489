// The daily schedule: night mode on inside a time window, off outside it. The window is
// fixed (SchedFrom to SchedTo) or follows the sun (today's sunset to sunrise). It acts on
// transitions only, so a switch made by hand between two boundaries stands until the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panel/filter_link.h"
#include "panel/panel_settings.h"
#include "panel/sun_times.h"

namespace kv::panel {

// The local wall clock: the date and the second of the day.
using LocalClock = std::function<LocalTime()>;
// Minutes after local midnight, 0..1439, and the local date: a clock of whole minutes.
using MinuteClock = std::function<std::int32_t()>;
using DateClock = std::function<LocalDate()>;

// The schedule's tick between boundaries, and the shortest one while a dusk or dawn
// brings its steps.
inline constexpr std::chrono::milliseconds kScheduleTick{30000};
inline constexpr std::chrono::milliseconds kShortestFadeTick{1000};

// Whether minute t lies in the settings' window: the start minute belongs to it, the end
// minute does not; a window that starts where it ends is never entered; a start after
// the end crosses midnight.
bool InScheduleWindow(const PanelSettings &settings, std::int32_t t);

// Where the sun schedule reckons the sun: Latitude and Longitude when both are set, else
// the place of the system's time zone; nullopt when neither gives one.
std::optional<Place> SchedulePlace(const PanelSettings &settings);

// SchedulePlace with SchedSun 1, else none: the place the schedule reckons the sun at.
std::optional<Place> PlaceIfFollowingTheSun(const PanelSettings &settings);

// The night window of one day.
struct NightWindow {
  enum class Kind {
    kFixed,       // from SchedFrom to SchedTo
    kSun,         // from sunset (from) to sunrise (to)
    kPolarDay,    // the sun never sets: never inside
    kPolarNight,  // the sun never rises: always inside
  };
  Kind kind = Kind::kFixed;
  // Minutes after local midnight. The sun's may lie before 0 or beyond 1439 when an event
  // falls on the day before or after.
  std::int32_t from = 0, to = 0;
  // The sun was asked for, but no place is known: the fixed times serve.
  bool noPlace = false;
};

// The window of the given day: the sun's with SchedSun 1 and a place, else the fixed one.
NightWindow ScheduleWindowOn(const PanelSettings &settings, LocalDate date);

// Whether minute t lies in the window. The sun's: at or after sunset, or before sunrise,
// of this one day; the schedule itself decides by SunDownAt, which also sees the days
// around it.
bool InNightWindow(const NightWindow &window, std::int32_t t);

// Whether the sun is down at minute t of the date at the place: the last sunrise or sunset
// before that instant, of the day before, the day or the day after, was a sunset. Right
// also where a sunrise or sunset falls on another local day than its solar day, far from
// the zone's meridian.
bool SunDownAt(LocalDate date, Place place, std::int32_t t);

class Schedule {
 public:
  explicit Schedule(LocalClock clock = LocalTimeNow) : clock_(std::move(clock)) {}
  // On a clock of whole minutes, the seconds always 0.
  explicit Schedule(MinuteClock minutes, DateClock date = TodayLocal);

  // True when the schedule has just set On and configured the filter. With reload, the
  // settings are first loaded again from the profile.
  bool Evaluate(bool reload, const std::string &profilePath, PanelSettings &settings,
                FilterLink &link);

  // Inside the window now, by the schedule's clock.
  bool InWindowNow(const PanelSettings &settings) const;
  // Today's window, by the schedule's clock.
  NightWindow WindowToday(const PanelSettings &settings) const;

  // How deep into the night the schedule stands now (0..kFullNight): kFullNight outside
  // the window, with the schedule off and without gradual transitions.
  std::int32_t DepthNow(const PanelSettings &settings) const;

  // The last state set to the window's now, switching nothing: the schedule then acts at
  // its next boundary only (a window's start, a pause).
  void FollowWindowQuietly(const PanelSettings &settings);
  // Night mode as the schedule would have it now: on inside the window, or without a
  // schedule.
  bool OnAsScheduled(const PanelSettings &settings) const;
  // Sends the settings to the filter at the depth of now.
  void ApplyAtDepthNow(const PanelSettings &settings, FilterLink &link) const;

  // Brings the filter one visible step (at most a point in each channel) toward the depth
  // of now. True when it configured the filter. While night mode is off the depth is only
  // noted, so that a later switch starts there.
  bool Fade(const PanelSettings &settings, FilterLink &link) const;

  // When to tick next: kScheduleTick, or as soon as the next step of a dusk or dawn is
  // due (kShortestFadeTick at the least).
  std::chrono::milliseconds NextTick(const PanelSettings &settings, const FilterLink &link) const;

  // -1 undecided (the next evaluation decides afresh), 0 outside, 1 inside.
  std::int32_t lastSchedState() const { return lastSchedState_; }
  void SetLastSchedState(std::int32_t state) { lastSchedState_ = state; }

 private:
  LocalClock clock_;
  std::int32_t lastSchedState_ = -1;
};

}  // namespace kv::panel
