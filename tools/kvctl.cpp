// kvctl: switches night mode on or off from the command line, with optional percentages,
// and makes the desktop redraw so that the change shows at once.
//
//   kvctl <module> ON [r g b] | OFF
//   kvctl <module> ON <T>K
//
// The second form takes the percentages from the white point of a colour temperature of
// 1000 to 6500 kelvin (6500K is neutral); a K in any other argument read after ON is a
// usage error.
//
// Exit codes: 0 once the filter was configured (whatever the repaint did), 1 when the
// library or its export cannot be had, 2 for a usage error, 3 when no other program holds
// the filter's state, so that the setting would reach no display chain and end with kvctl.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/client_exports.h"
#include "desktop/desktop_repaint.h"
#include "tools/filter_export.h"
#include "tools/switch_arguments.h"

namespace {

using kv::desktop::DesktopConnection;
using kv::desktop::RepaintDesktop;
using kv::desktop::RepaintMode;
using kv::desktop::RepaintResult;

constexpr auto kRepaintPause = std::chrono::milliseconds(250);

// Two passes over the desktop and every visible top-level window, with a pause after
// each; a window that appears between them is redrawn by the second but not counted.
void Repaint() {
  // 1. Session.
  DesktopConnection desktop;
  if (desktop.state() == DesktopConnection::State::kNoDisplay) {
    std::printf("repaint: WinInitialize failed\n");
    return;
  }
  // 2. Message queue.
  if (desktop.state() == DesktopConnection::State::kNoMessageQueue) {
    std::printf("repaint: no message queue (error %lx)\n",
                static_cast<unsigned long>(desktop.lastError()));
    return;
  }
  // 3. Two passes; the windows are counted in the first, the desktop judged by the second.
  const RepaintResult first = RepaintDesktop(desktop, RepaintMode::kFull);
  std::this_thread::sleep_for(kRepaintPause);
  const RepaintResult second = RepaintDesktop(desktop, RepaintMode::kFull);
  std::this_thread::sleep_for(kRepaintPause);
  // 4. Report.
  std::printf("repaint: desktop invalidate %s, %lu top-level windows invalidated\n",
              second.desktopInvalidated ? "ok" : "FAILED",
              static_cast<unsigned long>(first.windowsInvalidated));
  // 5. The connection closes as `desktop` goes.
}

}  // namespace

int main(int argc, char **argv) {
  // 1. and 2. The module, ON with optional percentages or a temperature, or OFF.
  kv::tools::SwitchArguments args;
  if (const std::string usage = kv::tools::ParseSwitchArguments(argc, argv, args); !usage.empty()) {
    std::printf("%s\n", usage.c_str());
    return 2;
  }
  // 3. The filter library, by module name; it stays loaded until the program ends.
  const kv::client::FilterBinding filter = kv::tools::BindFilterForTool(args.moduleName);
  if (!filter.loaded()) return 1;
  // 4. KVSetConfig, by ordinal.
  if (!filter.setConfig) {
    std::printf("DosQueryProcAddr ordinal 3 rc=%lu (wrong DLL build?)\n",
                static_cast<unsigned long>(filter.setConfig.rc));
    return 1;
  }
  // 5. A state that no other program holds (a private copy, a runtime directory removed
  //    under the running programs, nothing running) would end with kvctl unseen.
  if (filter.stateSharing && filter.stateSharing.function() != kv::kStateShared) {
    std::printf(
        "kvctl: no other program holds the filter's state, so no display chain "
        "receives the setting\n");
    return 3;
  }
  // 6. Configure; the filter clamps the percentages itself.
  filter.setConfig.function(args.on, args.r, args.g, args.b);
  // 7. The values as given, before the filter's clamping. Shown at once: the setting is
  //    in force, and the repaint may take a while.
  std::printf("night mode %s  R=%lu%% G=%lu%% B=%lu%%\n", args.on != 0 ? "ON" : "OFF",
              static_cast<unsigned long>(args.r), static_cast<unsigned long>(args.g),
              static_cast<unsigned long>(args.b));
  std::fflush(stdout);
  // 8. Repaint; its failures are reported but leave the exit code at 0.
  Repaint();
  return 0;
}
