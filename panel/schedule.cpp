#include "panel/schedule.h"

#include <ctime>

#include "panel/profile_settings.h"

namespace kv::panel {

std::int32_t MinutesNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_hour * 60 + local.tm_min;
}

bool InScheduleWindow(const PanelSettings &settings, std::int32_t t) {
  const std::int32_t from = settings.SchedFrom, to = settings.SchedTo;
  if (from == to) return false;
  if (from < to) return from <= t && t < to;
  return t >= from || t < to;
}

bool Schedule::InWindowNow(const PanelSettings &settings) const {
  return InScheduleWindow(settings, clock_());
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
