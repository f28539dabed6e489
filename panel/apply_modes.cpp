#include "panel/apply_modes.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "panel/resident_keeper.h"
#include "desktop/ending_signals.h"

namespace kv::panel {

int RunOneShotApply(PanelState &state, DesktopRepainter &repainter) {
  state.link.ApplyConfig(state.settings);
  if (state.link.bound() && ReportedUnreachable(state.link, false)) return 1;
  RepaintFullThenOthers(repainter);
  return state.link.bound() ? 0 : 1;
}

int RunResident(PanelState &state, DesktopRepainter &repainter) {
  // SIGTERM and SIGINT arrive as readable data instead of interrupting, so the loop ends
  // between two ticks, never inside one.
  const kv::desktop::EndingSignals stop{SIGTERM, SIGINT};
  if (stop.fd() < 0) {
    std::perror("kelvo2: signalfd");
    return 1;
  }
  ResidentKeeper keeper(state, repainter);
  if (const std::optional<int> code = keeper.Start()) return *code;
  // A tick every 30 seconds until told to stop; during a dusk or dawn as often as its
  // steps come.
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextTick = Clock::now() + keeper.NextTick();
  for (;;) {
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
    pollfd signals{stop.fd(), POLLIN, 0};
    const int ready = ::poll(&signals, 1, wait > 0 ? static_cast<int>(wait) : 0);
    if (ready < 0 && errno != EINTR) {
      std::perror("kelvo2: poll");
      return 1;
    }
    if (ready > 0) {
      stop.Consume();
      return 0;
    }
    if (Clock::now() < nextTick) continue;
    if (!keeper.Tick()) return 0;
    // Counted from when this tick was due, so that the ticks keep their pace; after a
    // sleep of the machine the next follows at once, and once only.
    nextTick = std::max(nextTick + keeper.NextTick(), Clock::now());
  }
}

}  // namespace kv::panel
