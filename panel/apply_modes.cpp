#include "panel/apply_modes.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "panel/profile_settings.h"
#include "desktop/ending_signals.h"
#include "platform/named_lock.h"

namespace kv::panel {
namespace {

constexpr auto kRepaintPause = std::chrono::milliseconds(250);

void RepaintFullThenOthers(DesktopRepainter &repainter) {
  repainter.RepaintDesktop(RepaintMode::kFull);
  std::this_thread::sleep_for(kRepaintPause);
  repainter.RepaintDesktop(RepaintMode::kOthers);
}

// Evaluates the schedule; a switch is saved as the profile's On, so that the profile
// always says what the filter was last told and a window opened later starts from it.
// Only On is written: the window owns every other setting.
bool ScheduleSwitched(PanelState &state, bool reload) {
  if (!state.schedule.Evaluate(reload, state.profilePath, state.settings, state.link)) return false;
  SaveNightMode(state.profilePath, state.settings.On);
  return true;
}

// A one-shot setting that no other program holds ends with this process unseen, and a
// resident keeper whose state is its own private copy switches nothing anyone sees: both
// say so and fail, so that a service tries again.
bool Unreachable(const FilterLink &link, bool aloneWillDo) {
  const ULONG sharing = link.StateSharing();
  if (sharing == kStateShared || (aloneWillDo && sharing == kStateAlone)) return false;
  std::fprintf(stderr,
               "kelvo2: no other program holds the filter's state, so no display "
               "chain receives the setting\n");
  return true;
}

}  // namespace

int RunOneShotApply(PanelState &state, DesktopRepainter &repainter) {
  state.link.ApplyConfig(state.settings);
  if (state.link.bound() && Unreachable(state.link, false)) return 1;
  RepaintFullThenOthers(repainter);
  return state.link.bound() ? 0 : 1;
}

int RunResident(PanelState &state, DesktopRepainter &repainter) {
  // 1. One resident instance only; the lock lives as long as this process.
  kv::platform::NamedLock lock;
  if (const std::uint32_t rc = lock.Create(kResidentLockName); rc != 0) {
    if (rc != kv::platform::kErrorDuplicateName)
      std::fprintf(stderr, "kelvo2: %s\n", lock.problem().c_str());
    return 0;
  }
  // SIGTERM and SIGINT arrive as readable data instead of interrupting, so the loop ends
  // between two ticks, never inside one.
  const kv::desktop::EndingSignals stop{SIGTERM, SIGINT};
  if (stop.fd() < 0) {
    std::perror("kelvo2: signalfd");
    return 1;
  }
  if (state.link.EnsureFilterBound() && Unreachable(state.link, true)) return 1;
  // 2. The schedule decides at once, from undecided.
  if (ScheduleSwitched(state, false) && state.link.ConfigChanged(state.settings))
    RepaintFullThenOthers(repainter);
  // 3. A tick every 30 seconds until told to stop; during a gradual dusk or dawn as often
  //    as its steps come.
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextTick = Clock::now() + state.schedule.NextTick(state.settings, state.link);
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
    // The runtime directory may have been removed and another keeper started since.
    if (!lock.Reassert()) {
      std::fprintf(stderr, "kelvo2: another resident instance keeps the schedule now\n");
      return 0;
    }
    const bool switched = ScheduleSwitched(state, true);
    if ((switched || state.schedule.Fade(state.settings, state.link)) &&
        state.link.ConfigChanged(state.settings))
      repainter.RepaintDesktop(RepaintMode::kFull);
    // Counted from when this tick was due, so that the ticks keep their pace; after a
    // sleep of the machine the next follows at once, and once only.
    nextTick =
        std::max(nextTick + state.schedule.NextTick(state.settings, state.link), Clock::now());
  }
}

}  // namespace kv::panel
