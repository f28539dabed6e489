#include "panel/schedule.h"

#include <ctime>
#include <optional>
#include <utility>

#include "panel/profile_settings.h"
#include "panel/zone_place.h"

namespace kv::panel {

namespace {

constexpr std::int32_t kMinutesADay = 1440;
// A dusk found this shallow at the window's start began at this crossing (the sun's times
// are rounded to the minute): it starts from white.
constexpr std::int32_t kDuskJustBegun = 50;

bool InFixedWindow(std::int32_t from, std::int32_t to, std::int32_t t) {
  if (from == to) return false;
  if (from < to) return from <= t && t < to;
  return t >= from || t < to;
}

// Whether the sun schedule's place, or no place, decides: fixed times serve without one.
bool FollowsTheSun(const PanelSettings &settings, const std::optional<Place> &place) {
  return settings.SchedSun == 1 && place.has_value();
}

// Inside the window at a time, the sun's by the instant.
bool InWindowAt(const PanelSettings &settings, const std::optional<Place> &place, LocalTime time) {
  const std::int32_t minute = time.second / 60;
  if (FollowsTheSun(settings, place)) return SunDownAt(time.date, *place, minute);
  return InFixedWindow(settings.SchedFrom, settings.SchedTo, minute % kMinutesADay);
}

// The depth at a time inside the window, of a schedule with gradual transitions.
std::int32_t DepthInside(const PanelSettings &settings, const std::optional<Place> &place,
                         LocalTime time) {
  if (FollowsTheSun(settings, place)) return SunDepth(SunElevationAt(UnixSecondsOf(time), *place));
  return FixedWindowDepth(settings.SchedFrom, settings.SchedTo, settings.Transition.value_or(0),
                          time.second);
}

}  // namespace

bool InScheduleWindow(const PanelSettings &settings, std::int32_t t) {
  return InFixedWindow(settings.SchedFrom, settings.SchedTo, t);
}

std::optional<Place> SchedulePlace(const PanelSettings &settings) {
  if (settings.Latitude && settings.Longitude)
    return Place{*settings.Latitude, *settings.Longitude};
  return RememberedPlaceOfZone(SystemZoneName(), ZoneinfoDirectory());
}

std::optional<Place> PlaceIfFollowingTheSun(const PanelSettings &settings) {
  return settings.SchedSun == 1 ? SchedulePlace(settings) : std::nullopt;
}

NightWindow ScheduleWindowOn(const PanelSettings &settings, LocalDate date) {
  using Kind = NightWindow::Kind;
  const NightWindow fixed{Kind::kFixed, settings.SchedFrom, settings.SchedTo, false};
  if (settings.SchedSun == 0) return fixed;
  const std::optional<Place> place = SchedulePlace(settings);
  if (!place) return {Kind::kFixed, settings.SchedFrom, settings.SchedTo, true};
  const SunTimes sun = SunTimesOn(date, *place);
  switch (sun.kind) {
    case SunDay::kPolarDay:
      return {Kind::kPolarDay, 0, 0, false};
    case SunDay::kPolarNight:
      return {Kind::kPolarNight, 0, 0, false};
    case SunDay::kRiseAndSet:
      break;
  }
  return {Kind::kSun, sun.sunset, sun.sunrise, false};
}

bool InNightWindow(const NightWindow &window, std::int32_t t) {
  switch (window.kind) {
    case NightWindow::Kind::kFixed:
      return InFixedWindow(window.from, window.to, t);
    case NightWindow::Kind::kSun:
      return t >= window.from || t < window.to;
    case NightWindow::Kind::kPolarDay:
      return false;
    case NightWindow::Kind::kPolarNight:
      return true;
  }
  return false;
}

bool SunDownAt(LocalDate date, Place place, std::int32_t t) {
  // The latest event at or before t, on one minute axis from the date's midnight.
  std::optional<std::int32_t> lastAt;
  bool lastWasSunset = false;
  SunDay dayBefore = SunDay::kRiseAndSet, day = SunDay::kRiseAndSet;
  for (int offset = -1; offset <= 1; ++offset) {
    const SunTimes sun = SunTimesOn(DaysAfter(date, offset), place);
    if (offset == -1) dayBefore = sun.kind;
    if (offset == 0) day = sun.kind;
    if (sun.kind != SunDay::kRiseAndSet) continue;
    for (const auto &[at, sunset] : {std::pair{sun.sunrise, false}, {sun.sunset, true}}) {
      const std::int32_t onAxis = at + offset * kMinutesADay;
      if (onAxis <= t && (!lastAt || onAxis > *lastAt)) {
        lastAt = onAxis;
        lastWasSunset = sunset;
      }
    }
  }
  if (lastAt) return lastWasSunset;
  // No sunrise or sunset for a day and more: a polar day or night.
  const SunDay kind = dayBefore != SunDay::kRiseAndSet ? dayBefore : day;
  return kind == SunDay::kPolarNight;
}

Schedule::Schedule(MinuteClock minutes, DateClock date)
    : clock_([minutes = std::move(minutes), date = std::move(date)] {
        return LocalTime{date(), minutes() * 60};
      }) {}

NightWindow Schedule::WindowToday(const PanelSettings &settings) const {
  if (settings.SchedSun == 0) return ScheduleWindowOn(settings, {});  // no date needed
  return ScheduleWindowOn(settings, clock_().date);
}

bool Schedule::InWindowNow(const PanelSettings &settings) const {
  return InWindowAt(settings, PlaceIfFollowingTheSun(settings), clock_());
}

std::int32_t Schedule::DepthNow(const PanelSettings &settings) const {
  if (settings.SchedOn == 0 || !GradualTransitions(settings)) return kFullNight;
  const std::optional<Place> place = PlaceIfFollowingTheSun(settings);
  const LocalTime now = clock_();
  return InWindowAt(settings, place, now) ? DepthInside(settings, place, now) : kFullNight;
}

void Schedule::FollowWindowQuietly(const PanelSettings &settings) {
  if (settings.SchedOn == 1) lastSchedState_ = InWindowNow(settings) ? 1 : 0;
}

bool Schedule::OnAsScheduled(const PanelSettings &settings) const {
  return settings.SchedOn == 0 || InWindowNow(settings);
}

void Schedule::ApplyAtDepthNow(const PanelSettings &settings, FilterLink &link) const {
  link.SetFadeDepth(DepthNow(settings));
  link.ApplyConfig(settings);
}

bool Schedule::Fade(const PanelSettings &settings, FilterLink &link) const {
  const std::int32_t target = DepthNow(settings);
  std::int32_t depth = link.fadeDepth();
  if (depth == target) return false;
  if (settings.On == 0) {
    link.SetFadeDepth(target);  // nothing shows; a switch on starts from here
    return false;
  }
  // One visible step: the first depth toward the target at which a channel moves. A depth
  // unit moves a channel by a tenth of a point at most, so no channel moves by two.
  const Rgb full = EffectiveRgb(settings);
  const Rgb shown = FadedRgb(full, depth);
  const std::int32_t way = target > depth ? 1 : -1;
  while (depth != target && FadedRgb(full, depth) == shown) depth += way;
  link.SetFadeDepth(depth);
  if (FadedRgb(full, depth) == shown) return false;  // the rest of the way shows nothing
  link.ApplyConfig(settings);
  return true;
}

std::chrono::milliseconds Schedule::NextTick(const PanelSettings &settings,
                                             const FilterLink &link) const {
  if (settings.SchedOn == 0 || !GradualTransitions(settings) || settings.On == 0)
    return kScheduleTick;
  const std::optional<Place> place = PlaceIfFollowingTheSun(settings);
  const LocalTime now = clock_();
  const Rgb full = EffectiveRgb(settings);
  const Rgb shown = FadedRgb(full, link.fadeDepth());
  // The first second at which the depth shows otherwise than the filter has it.
  using std::chrono::duration_cast;
  const auto shortest = duration_cast<std::chrono::seconds>(kShortestFadeTick).count();
  const auto longest = duration_cast<std::chrono::seconds>(kScheduleTick).count();
  // Whether a second lies in the window changes with its minute only.
  std::int32_t minuteSeen = -1;
  bool inside = false;
  for (auto ahead = shortest; ahead < longest; ++ahead) {
    const LocalTime then{now.date, now.second + static_cast<std::int32_t>(ahead)};
    if (then.second / 60 != minuteSeen) {
      minuteSeen = then.second / 60;
      inside = InWindowAt(settings, place, then);
    }
    const std::int32_t depth = inside ? DepthInside(settings, place, then) : kFullNight;
    if (FadedRgb(full, depth) != shown) return std::chrono::seconds(ahead);
  }
  return kScheduleTick;
}

bool Schedule::Evaluate(bool reload, const std::string &profilePath, PanelSettings &settings,
                        FilterLink &link) {
  // 1. The profile's values replace every field, On included.
  if (reload) LoadSettings(profilePath, settings);
  // 2. Schedule off: undecided, On untouched.
  if (settings.SchedOn == 0) {
    lastSchedState_ = -1;
    return false;
  }
  // 3.-4. Nothing to do between two boundaries.
  const std::int32_t state = InWindowNow(settings) ? 1 : 0;
  if (state == lastSchedState_) return false;
  // 5. A boundary: On follows the window. A filter that cannot be bound still counts as
  //    switched, so the same transition is not tried again.
  //    Crossing into the window begins a gradual dusk from white; a fresh decision (at
  //    start, or after the schedule changed) and a crossing found late (after a sleep of
  //    the machine) take the depth of now.
  const std::int32_t depth = DepthNow(settings);
  const bool duskBegins = lastSchedState_ == 0 && state == 1 && depth < kDuskJustBegun;
  lastSchedState_ = state;
  settings.On = state;
  link.SetFadeDepth(duskBegins ? 0 : depth);
  link.ApplyConfig(settings);
  return true;
}

}  // namespace kv::panel
