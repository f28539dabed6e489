// kelvo2, the control panel.
//
//   kelvo2 [/M:module]           the window (after the first-run notice)
//   kelvo2 /APPLY [/M:module]    apply the stored settings once, or, with the schedule
//                                enabled, keep it running without a window
//   kelvo2 /TRAY [/M:module]     stay resident with an icon in the system tray, keeping
//                                the schedule when it is enabled as /APPLY does: a click
//                                switches night mode; its menu pauses, resumes, opens the
//                                window or quits
//   kelvo2 /TEMP:T [/M:module]   make the custom colour T kelvin and active, store it and
//                                apply the settings once, whatever the schedule; with
//                                /APPLY or /TRAY as well, as they do
//   /SUN[:LAT,LON] with any      first store the schedule that follows sunset and sunrise
//                                (and the place to reckon it at)
//
// Exit codes: 0 done (also: notice declined, a resident instance already runs); 1 no
// window system, no main window, or one-shot apply without the filter; 2 a bad value in
// an option; 3 apply or the tray asked for before the notice was ever confirmed.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "panel/apply_modes.h"
#include "panel/command_line.h"
#include "panel/main_window.h"
#include "panel/notice.h"
#include "panel/profile_settings.h"
#include "panel/temperature_dialog.h"
#include "panel/tray_icon.h"
#include "desktop/desktop_repaint.h"
#include "platform/profile_file.h"

namespace {

using namespace kv::panel;

constexpr int kBadOption = 2;
constexpr int kNoticeNeverConfirmed = 3;

// The window system is the X display the repaint reaches; checked before Qt starts, so
// that Qt never ends the process for want of it.
bool WindowSystemReachable() {
  const kv::desktop::DesktopConnection desktop;
  if (desktop.state() == kv::desktop::DesktopConnection::State::kConnected) return true;
  const char *display = std::getenv("DISPLAY");
  std::fprintf(stderr, "kelvo2: cannot reach the X display %s\n",
               display != nullptr && *display != '\0' ? display : "(DISPLAY is not set)");
  return false;
}

// The apply modes have no window to show why they did nothing, so they say it here;
// `refusal` names the option and what it leaves undone.
int RefuseApplyBeforeNotice(const std::string &profilePath, const char *refusal) {
  if (kv::platform::ProfileFile::Open(profilePath) == nullptr)
    std::fprintf(stderr, "kelvo2: %s: %s cannot be read as a profile\n", refusal,
                 profilePath.c_str());
  else
    std::fprintf(stderr, "kelvo2: %s until the notice was confirmed once in the window\n", refusal);
  return kNoticeNeverConfirmed;
}

int ReportOneShotApply(const PanelState &state, int code) {
  if (code == 0) return code;
  const char *why = state.link.status() == FilterStatus::kOrdinalMissing
                        ? "has no configuration export"
                        : "cannot be loaded";
  std::fprintf(stderr, "kelvo2: the filter module %s %s (rc=%lu)\n", state.link.moduleName(), why,
               static_cast<unsigned long>(state.link.lastRc()));
  return code;
}

int RunWindow(int argc, char **argv, PanelState &state, Repainter &repainter) {
  QApplication application(argc, argv);
  if (!ConfirmNotice(state)) return 0;
  MainWindow window(state, repainter);
  window.ShowCentred();
  repainter.SetOwnWindow(window.winId());
  // The stored On, mid-dusk as far into the night as the dusk stands.
  state.schedule.ApplyAtDepthNow(state.settings, state.link);
  // The stored On stands until the schedule's next boundary.
  state.schedule.FollowWindowQuietly(state.settings);
  window.scheduleTimer().start(state.schedule.NextTick(state.settings, state.link));
  window.SetLanguageTexts();
  state.link.ConfigChanged(state.settings);  // only to record what the filter has now
  repainter.RepaintDesktop(RepaintMode::kFull);
  application.exec();
  return 0;  // closing the window saves nothing
}

}  // namespace

int main(int argc, char **argv) {
  const PanelOptions options = ParseCommandLine(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s\n", options.error.c_str());
    return kBadOption;
  }
  if (!WindowSystemReachable()) return 1;
  const std::string filterModule =
      options.moduleGiven ? options.filterModule : std::string(kv::kFilterModuleName);
  PanelState state(filterModule);
  state.profilePath = BuildProfilePath();
  LoadSettings(state.profilePath, state.settings);
  state.saved = state.settings;
  if (options.sun) {
    state.settings.SchedOn = 1;
    state.settings.SchedSun = 1;
    if (options.sunPlace) {
      state.settings.Latitude = options.sunPlace->latitude;
      state.settings.Longitude = options.sunPlace->longitude;
    }
  }
  if (options.temperature) SetCustomTemperature(state.settings, *options.temperature);
  if (options.sun || options.temperature)
    SaveSettings(state.profilePath, state.settings, &state.saved);
  Repainter repainter;
  if (!options.apply && !options.tray && !options.temperature)
    return RunWindow(argc, argv, state, repainter);
  if (state.settings.Accepted == 0)
    return RefuseApplyBeforeNotice(state.profilePath, options.tray    ? "/TRAY does nothing"
                                                      : options.apply ? "/APPLY does nothing"
                                                                      : "/TEMP applies nothing");
  if (options.tray) return RunTray(argc, argv, state, repainter);
  // /TEMP alone applies once, as a change in the window does: the stored On stands, and a
  // resident instance keeps the schedule with the new colour.
  if (options.apply && state.settings.SchedOn == 1) return RunResident(state, repainter);
  return ReportOneShotApply(state, RunOneShotApply(state, repainter));
}
