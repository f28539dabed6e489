// The tray icon's tooltip: night mode's state, the filter's percentages and what comes
// next, in the settings' language: "Night mode on - R 100% G 85% B 65% - off at 07:13".
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "panel/pause.h"
#include "panel/panel_settings.h"

namespace kv::panel {

// `percentages` are what the filter has; `pausedUntil` a pause that lasts, `next` the
// schedule's next switch (both shown in local time).
std::string TrayToolTip(const PanelSettings &settings, Rgb percentages,
                        std::optional<std::time_t> pausedUntil,
                        std::optional<ScheduledSwitch> next);

// " - paused until 22:15" in the settings' language, for the tooltip and the window's
// status line.
std::string PausedUntilText(std::int32_t lang, std::time_t until);

}  // namespace kv::panel
