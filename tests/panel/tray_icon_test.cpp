// The tray icon's menu on Qt's offscreen platform, for a person to look at.
#include <gtest/gtest.h>

#include <QMenu>

#include <filesystem>

#include "panel/resident_keeper.h"
#include "panel/tray_icon.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::panel;

class NoRepainter : public DesktopRepainter {
 public:
  void RepaintDesktop(RepaintMode) override {}
};

// Beside the test program, in English with night mode on.
TEST(TrayIconTest, WritesAPictureOfTheMenu) {
  TempDir dir;
  PanelState state;
  state.profilePath = dir / "KELVO2.INI";
  NoRepainter repainter;
  ResidentKeeper keeper(state, repainter);
  TrayIcon tray(keeper, [] {});
  tray.Refresh();
  QMenu &menu = tray.menu();
  menu.adjustSize();
  const std::filesystem::path picture =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvo2-tray-menu.png";
  EXPECT_TRUE(menu.grab().save(QString::fromStdString(picture)));
}

}  // namespace
