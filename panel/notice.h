// The first-run notice: the software is experimental, and how to take the filter out of
// the display chain. Confirmed once, it is not shown again.
#pragma once

#include "panel/panel_state.h"

namespace kv::panel {

// True when the notice was confirmed before or is confirmed now (then saved as accepted);
// false when the user cancels or closes it, which leaves the profile as it was.
bool ConfirmNotice(PanelState &state);

}  // namespace kv::panel
