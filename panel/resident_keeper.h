// The resident keeper: the one process per session that keeps the schedule without a
// window (kelvo2 /APPLY with the schedule on, and kelvo2 /TRAY), and the switches and
// pauses a tray icon offers. Every change it makes is saved, so that a window opened later
// and the keeper see each other's changes within a tick.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

#include "panel/pause.h"
#include "panel/panel_state.h"
#include "panel/repaint.h"
#include "platform/named_lock.h"

namespace kv::panel {

// The named lock that marks the one resident instance.
inline constexpr char kResidentLockName[] = "KELVO2RES";

class ResidentKeeper {
 public:
  ResidentKeeper(PanelState &state, DesktopRepainter &repainter);
  ResidentKeeper(const ResidentKeeper &) = delete;
  ResidentKeeper &operator=(const ResidentKeeper &) = delete;

  // Takes the resident instance's lock and decides the schedule at once. nullopt while
  // the keeper runs on; else the code to end with at once: 0 when another resident
  // instance runs (nothing touched), 1 when the filter's state reaches no display chain.
  std::optional<int> Start();

  // Re-reads the profile, ends a pause that is over, and switches at a boundary or steps
  // a dusk or dawn, saving On at each switch. False once another resident instance keeps
  // the schedule (the lock was lost): the keeper should end then.
  bool Tick();

  // When to tick next: every 30 seconds, more often during a dusk or dawn, and at a
  // pause's end.
  std::chrono::milliseconds NextTick() const;

  // The settings as the profile has them now, nothing sent: what a window saved since the
  // last tick. The switches and pauses below start with it.
  void Reload();
  // A switch by hand: applied and saved at once; it ends a pause.
  void SwitchNightMode(bool on);
  void ToggleNightMode();
  // Night mode off now and back by itself at the pause's end; nothing while night mode is
  // off without a pause.
  void Pause(PauseLength length);
  // Ends a pause now: night mode as it would be without it.
  void Resume();

  bool Paused() const;
  const PanelSettings &settings() const { return state_.settings; }
  // What the filter has, mid-dusk too.
  Rgb Percentages() const { return state_.link.Percentages(state_.settings); }
  // The schedule's next switch of night mode from its state now; nullopt without one.
  std::optional<ScheduledSwitch> NextSwitch() const;

 private:
  // A switch by hand on the settings as they are: it ends a pause.
  void SetNightMode(bool on);
  // A pause: one that lasts holds night mode off (true), one that is over ends with night
  // mode as it would be without it (true), one ended by a switch by hand is dropped
  // (false, as without a pause).
  bool EndOrKeepPause();
  // The schedule evaluated; a switch is saved as the profile's On.
  bool ScheduleSwitched();
  // Sends the settings and saves On and PausedUntil; with the repaint when the filter's
  // output changed.
  void ApplySaveAndRepaintQuietly();
  void ApplySaveAndRepaint();

  PanelState &state_;
  DesktopRepainter &repainter_;
  kv::platform::NamedLock lock_;
};

}  // namespace kv::panel
