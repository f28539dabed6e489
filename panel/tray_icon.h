// kelvo2 /TRAY: the resident keeper with an icon in the desktop's system tray. The icon
// shows whether night mode is on (warm) or off or paused (neutral), its tooltip the
// filter's percentages and what comes next; a click switches night mode, and its menu
// pauses, resumes, opens the window or quits.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

#include <optional>

#include "panel/panel_state.h"
#include "panel/repaint.h"

namespace kv::panel {

class ResidentKeeper;

// Icon theme names that win over the drawn icons when an installed theme has them.
inline constexpr char kTrayIconOnName[] = "kelvo-on";
inline constexpr char kTrayIconOffName[] = "kelvo-off";

class TrayIcon {
 public:
  // `openWindow` is what "Open Kelvo" does.
  TrayIcon(ResidentKeeper &keeper, std::function<void()> openWindow);
  TrayIcon(const TrayIcon &) = delete;
  TrayIcon &operator=(const TrayIcon &) = delete;

  // Shows the icon, or says once on stderr that there is no tray to show it in (the
  // schedule is kept all the same), and arms the first tick.
  void Start();
  // The icon, the tooltip, the menu's texts in the settings' language and its states, from
  // the keeper.
  void Refresh();

  QMenu &menu() { return menu_; }

 private:
  // After a tick, a switch or a pause: shown at once, and the next tick when the keeper
  // now wants it (a pause's end).
  void Changed();
  // The keeper's tick; the program ends with 0 once another resident instance took over.
  void Tick();

  ResidentKeeper &keeper_;
  std::function<void()> openWindow_;
  const QIcon warm_, neutral_;
  QMenu menu_;  // before the icon, which holds it as its context menu
  QAction *nightMode_, *pauseHour_, *pauseTomorrow_, *resume_, *open_, *quit_;
  QSystemTrayIcon icon_;
  std::optional<bool> iconWarm_;  // as last set; unset before the first
  QTimer tick_;
};

// Unless another resident instance runs (then 0 at once, nothing touched): keeps the
// schedule as the resident keeper does, with the tray icon, until SIGTERM, SIGINT or
// "Quit" ends it with 0. argv[0] and the filter module start the window from the menu.
int RunTray(int argc, char **argv, PanelState &state, DesktopRepainter &repainter);

}  // namespace kv::panel
