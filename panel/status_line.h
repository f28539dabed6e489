// The status line of the main window: what the last configuration attempt came to, in
// the settings' language.
#pragma once

#include <string>

#include "panel/filter_link.h"
#include "panel/panel_settings.h"

namespace kv::panel {

inline constexpr std::size_t kStatusTextSize = 160;  // with the NUL

// The line for the link's status: empty before the first attempt; the percentages are
// computed afresh from the settings.
std::string StatusText(const FilterLink &link, const PanelSettings &settings);

// The status text followed by the sun schedule's note, when it has no place and the
// fixed times serve.
std::string WithSunScheduleNote(const std::string &status, std::int32_t lang, bool sunWithoutPlace);

// The line for the link's status after a fresh look at the display chain
// (FilterLink::RecheckChain), so a chain started since the last change shows at once.
std::string CurrentStatusText(FilterLink &link, const PanelSettings &settings);

}  // namespace kv::panel
