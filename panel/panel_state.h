// Everything the control panel keeps for the life of its process: the settings and
// where they are stored, the link to the filter and the schedule.
#pragma once

#include <string>
#include <string_view>

#include "panel/filter_link.h"
#include "panel/panel_settings.h"
#include "panel/schedule.h"

namespace kv::panel {

struct PanelState {
  explicit PanelState(std::string_view filterModule = kFilterModuleName) : link(filterModule) {}

  std::string profilePath;
  PanelSettings settings;
  PanelSettings saved;  // as this process last loaded or saved the profile
  FilterLink link;
  Schedule schedule;
};

}  // namespace kv::panel
