#include "panel/resident_keeper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "panel/profile_settings.h"

namespace kv::panel {
ResidentKeeper::ResidentKeeper(PanelState &state, DesktopRepainter &repainter)
    : state_(state), repainter_(repainter) {}

std::optional<int> ResidentKeeper::Start() {
  // 1. One resident instance only; the lock lives as long as this keeper.
  if (const std::uint32_t rc = lock_.Create(kResidentLockName); rc != 0) {
    if (rc != kv::platform::kErrorDuplicateName)
      std::fprintf(stderr, "kelvo2: %s\n", lock_.problem().c_str());
    return 0;
  }
  if (state_.link.EnsureFilterBound() && ReportedUnreachable(state_.link, true)) return 1;
  // 2. A pause that lasts holds night mode off; one that ended meanwhile, or the schedule
  //    from undecided, decides at once; without a schedule the stored settings go out.
  if (!EndOrKeepPause()) {
    if (state_.settings.SchedOn == 1)
      ScheduleSwitched();
    else
      state_.link.ApplyConfig(state_.settings);
  }
  if (state_.link.ConfigChanged(state_.settings)) RepaintFullThenOthers(repainter_);
  return std::nullopt;
}

bool ResidentKeeper::Tick() {
  // The runtime directory may have been removed and another keeper started since.
  if (!lock_.Reassert()) {
    std::fprintf(stderr, "kelvo2: another resident instance keeps the schedule now\n");
    return false;
  }
  // Settings changed in a window meanwhile are taken over; the re-read On is not sent by
  // itself.
  Reload();
  const bool changed =
      EndOrKeepPause() || ScheduleSwitched() || state_.schedule.Fade(state_.settings, state_.link);
  if (changed && state_.link.ConfigChanged(state_.settings))
    repainter_.RepaintDesktop(RepaintMode::kFull);
  return true;
}

std::chrono::milliseconds ResidentKeeper::NextTick() const {
  const std::chrono::milliseconds tick = state_.schedule.NextTick(state_.settings, state_.link);
  if (!state_.settings.PausedUntil) return tick;
  // Compared in seconds first: a profile may hold any number there.
  const std::int64_t tickSeconds = std::chrono::duration_cast<std::chrono::seconds>(tick).count();
  const std::int64_t untilEnd =
      std::clamp<std::int64_t>(*state_.settings.PausedUntil - std::time(nullptr), 0, tickSeconds);
  return std::min<std::chrono::milliseconds>(
      tick, std::chrono::seconds(untilEnd) + std::chrono::milliseconds(1));
}

void ResidentKeeper::Reload() { LoadSettings(state_.profilePath, state_.settings); }

void ResidentKeeper::ToggleNightMode() {
  Reload();  // what a window saved since the last tick
  SetNightMode(state_.settings.On == 0);
}

void ResidentKeeper::SwitchNightMode(bool on) {
  Reload();
  SetNightMode(on);
}

void ResidentKeeper::SetNightMode(bool on) {
  state_.settings.PausedUntil.reset();
  state_.settings.On = on ? 1 : 0;
  ApplySaveAndRepaint();
}

void ResidentKeeper::Pause(PauseLength length) {
  Reload();
  // Night mode that is off has nothing to pause: its end would switch it on.
  if (state_.settings.On == 0 && !Paused()) return;
  state_.settings.PausedUntil = PauseEnd(length, state_.settings, std::time(nullptr));
  state_.settings.On = 0;
  state_.schedule.FollowWindowQuietly(state_.settings);
  ApplySaveAndRepaint();
}

void ResidentKeeper::Resume() {
  Reload();
  if (!state_.settings.PausedUntil) return;
  state_.settings.PausedUntil.reset();
  state_.settings.On = state_.schedule.OnAsScheduled(state_.settings) ? 1 : 0;
  state_.schedule.FollowWindowQuietly(state_.settings);
  ApplySaveAndRepaint();
}

bool ResidentKeeper::Paused() const { return PausedAt(state_.settings, std::time(nullptr)); }

std::optional<ScheduledSwitch> ResidentKeeper::NextSwitch() const {
  if (Paused()) return std::nullopt;
  return NextScheduledSwitch(state_.settings, std::time(nullptr), state_.settings.On == 0);
}

bool ResidentKeeper::EndOrKeepPause() {
  PanelSettings &s = state_.settings;
  if (!s.PausedUntil) return false;
  if (s.On != 0) {
    // Switched on by hand meanwhile: the pause is over, and the switch was sent already.
    s.PausedUntil.reset();
    SaveNightMode(state_.profilePath, s.On, s.PausedUntil);
    return false;
  }
  const std::time_t now = std::time(nullptr);
  const bool lasting = PausedAt(s, now);
  HoldOrEndPause(s, state_.schedule, state_.link, now);
  if (!lasting)
    SaveNightMode(state_.profilePath, s.On, s.PausedUntil);
  else if (state_.link.sentOn() != 0 || state_.link.status() == FilterStatus::kNone)
    state_.link.ApplyConfig(s);  // off, after a restart too
  return true;
}

bool ResidentKeeper::ScheduleSwitched() {
  if (!state_.schedule.Evaluate(false, state_.profilePath, state_.settings, state_.link))
    return false;
  SaveNightMode(state_.profilePath, state_.settings.On, state_.settings.PausedUntil);
  return true;
}

void ResidentKeeper::ApplySaveAndRepaintQuietly() {
  state_.schedule.ApplyAtDepthNow(state_.settings, state_.link);
  SaveNightMode(state_.profilePath, state_.settings.On, state_.settings.PausedUntil);
}

void ResidentKeeper::ApplySaveAndRepaint() {
  ApplySaveAndRepaintQuietly();
  if (state_.link.ConfigChanged(state_.settings)) repainter_.RepaintDesktop(RepaintMode::kFull);
}

}  // namespace kv::panel
