#include "panel/schedule.h"

#include <ctime>
#include <optional>
#include <utility>

#include "panel/profile_settings.h"
#include "panel/zone_place.h"

namespace kv::panel {

std::int32_t MinutesNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_hour * 60 + local.tm_min;
}

namespace {

constexpr std::int32_t kMinutesADay = 1440;

bool InFixedWindow(std::int32_t from, std::int32_t to, std::int32_t t) {
  if (from == to) return false;
  if (from < to) return from <= t && t < to;
  return t >= from || t < to;
}

LocalDate DaysAfter(LocalDate date, int days) {
  std::tm day{};
  day.tm_year = date.year - 1900;
  day.tm_mon = date.month - 1;
  day.tm_mday = date.day + days;
  day.tm_hour = 12;
  const std::time_t at = ::timegm(&day);  // normalises the day into its month and year
  std::tm normal{};
  ::gmtime_r(&at, &normal);
  return {normal.tm_year + 1900, normal.tm_mon + 1, normal.tm_mday};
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

NightWindow Schedule::WindowToday(const PanelSettings &settings) const {
  if (settings.SchedSun == 0) return ScheduleWindowOn(settings, {});  // no date needed
  return ScheduleWindowOn(settings, date_());
}

bool Schedule::InWindowNow(const PanelSettings &settings) const {
  const NightWindow window = WindowToday(settings);
  if (window.kind == NightWindow::Kind::kFixed) return InNightWindow(window, clock_());
  const std::optional<Place> place = SchedulePlace(settings);  // there, or the kind were fixed
  return place ? SunDownAt(date_(), *place, clock_()) : InNightWindow(window, clock_());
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
  lastSchedState_ = state;
  settings.On = state;
  link.ApplyConfig(settings);
  return true;
}

}  // namespace kv::panel
