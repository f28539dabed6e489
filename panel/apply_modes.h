// The control panel's command-line modes, without a window: one-shot apply, and the
// resident instance that keeps the schedule running.
#pragma once

#include "panel/panel_state.h"
#include "panel/repaint.h"

namespace kv::panel {

// Sends the stored settings to the filter and makes the desktop redraw: full, a pause,
// then every other window. 0 when the filter was bound (also when not in the chain),
// else 1.
int RunOneShotApply(PanelState &state, DesktopRepainter &repainter);

// The resident keeper without a window. Unless another resident instance runs (then 0 at
// once, the filter untouched): decides the schedule now, then every 30 seconds reloads
// the profile and evaluates it again, until SIGTERM or SIGINT ends it with 0. Each switch
// is saved as the profile's On.
int RunResident(PanelState &state, DesktopRepainter &repainter);

}  // namespace kv::panel
