// kvscreen: the virtual screen. Draws a demo desktop through the display chain and shows
// it in an X11 window, redrawn whenever the window is invalidated, or writes it into PNGs.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "host/demo_desktop.h"
#include "host/display_chain.h"
#include "host/driver/display_driver.h"
#include "kvscreen/kvscreen_options.h"
#include "kvscreen/night_setting.h"
#include "kvscreen/png_file.h"
#include "kvscreen/screen_window.h"
#include "host/video_manager.h"
#include "desktop/terminal_text.h"

namespace {

using namespace kv::host;

constexpr char kDefaultPng[] = "kvscreen.png";
constexpr char kDefaultComparePng[] = "kvscreen-compare.png";

// Messages quote paths and values as they were given; what could break the line or steer
// the terminal in one is shown as an escape, so that every message stays one line.
using kv::desktop::ShownOnTerminal;

void Complain(const std::string &what) {
  std::fprintf(stderr, "kvscreen: %s\n", ShownOnTerminal(what).c_str());
}

bool Save(const std::string &path, const BMAPINFO &bitmap, PngTarget target) {
  const std::string why = SavePng(path, bitmap, target);
  if (!why.empty()) {
    Complain("cannot write " + why);
    return false;
  }
  std::printf("kvscreen: wrote %s\n", ShownOnTerminal(path).c_str());
  return true;
}

// The desktop without night mode on the left, as the chain draws it now on the right.
// The left half is drawn through the chain beneath the night-mode filter, so the filter's
// setting, which every display chain and kvgamma share, is only read: no other screen
// changes meanwhile, a setting given meanwhile stays, and a kill leaves nothing to undo.
bool WriteComparison(const std::string &path, PngTarget target, const DisplayChain &chain,
                     VideoManager &vman, const DemoAssets &assets) {
  const ChainFilter *filter = chain.ConfigurableFilter();
  if (filter == nullptr || filter->getCounters == nullptr) {
    std::fprintf(stderr, "kvscreen: --compare needs a filter with KVSetConfig in the chain\n");
    return false;
  }
  const DisplayChain unfiltered = chain.Beneath(*filter);
  VideoManager plain(unfiltered, vman.screen());
  SetArrowPointer(plain);
  DrawDemoDesktop(plain, assets);
  const Bitmap off = Duplicate(vman.screen());
  DrawDemoDesktop(vman, assets);
  if (!Save(path, SideBySide(off, vman.screen()).info(), target)) return false;
  if (CurrentNightSetting(*filter).on == 0)
    std::printf(
        "kvscreen: night mode is off, so both halves of %s are alike (--night on switches it on)\n",
        ShownOnTerminal(path).c_str());
  return true;
}

// Night mode on or off with the percentages in force, as the switch tool does.
bool SwitchNightMode(const DisplayChain &chain, bool on) {
  const ChainFilter *filter = chain.ConfigurableFilter();
  if (filter == nullptr || filter->getCounters == nullptr) {
    std::fprintf(stderr, "kvscreen: --night needs a filter with KVSetConfig in the chain\n");
    return false;
  }
  NightSetting setting = CurrentNightSetting(*filter);
  setting.on = on ? 1 : 0;
  ApplyNightSetting(*filter, setting);
  return true;
}

bool DrawOnce(const std::string &path, PngTarget target, VideoManager &vman,
              const DemoAssets &assets) {
  DrawDemoDesktop(vman, assets);
  return Save(path, vman.screen().info(), target);
}

int Run(int argc, char **argv) {
  KvscreenOptions options;
  const std::string wrong =
      ParseKvscreenOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!wrong.empty()) {
    Complain(wrong);
    return 2;
  }
  if (options.help) {
    std::fputs(kKvscreenUsage, stdout);
    return 0;
  }

  Bitmap photo;
  if (!options.imagePath.empty()) {
    if (const std::string why = LoadPng(options.imagePath, photo); !why.empty()) {
      Complain("cannot read " + why);
      return 1;
    }
  }

  SetDisplayMode(options.mode);
  SetDisplaySimulatesBlits(options.simulate);
  DisplayChain chain;
  const std::string line =
      options.chainLine.empty() ? ChainLineFromEnvironment() : options.chainLine;
  if (const std::string why = chain.Load(line); !why.empty()) {
    Complain(why);
    return 1;
  }
  if (options.night && !SwitchNightMode(chain, *options.night)) return 1;
  VideoManager vman(chain, DisplayScreen());
  SetArrowPointer(vman);
  const DemoAssets assets = MakeDemoAssets(
      DisplayScreen().info(), photo, std::filesystem::path(options.imagePath).filename().string());

  if (!options.pngPath.empty() || !options.comparePath.empty()) {
    bool ok = true;
    // Names given on the command line may also be a device or a pipe (/dev/stdout, a FIFO).
    constexpr PngTarget kNamed = PngTarget::kAlsoDeviceOrPipe;
    if (!options.pngPath.empty()) ok = DrawOnce(options.pngPath, kNamed, vman, assets) && ok;
    if (!options.comparePath.empty())
      ok = WriteComparison(options.comparePath, kNamed, chain, vman, assets) && ok;
    return ok ? 0 : 1;
  }

  std::string why;
  const auto window = ScreenWindow::Open(options.mode.width, options.mode.height, "kvscreen", why);
  if (window == nullptr) {
    std::printf("kvscreen: %s; writing %s and %s instead\n", ShownOnTerminal(why).c_str(),
                kDefaultPng, kDefaultComparePng);
    // The working directory may be shared: whatever else lies at these names (a link,
    // a pipe, a device) is refused, not written through.
    const bool ok = DrawOnce(kDefaultPng, PngTarget::kFileOnly, vman, assets);
    return ok && WriteComparison(kDefaultComparePng, PngTarget::kFileOnly, chain, vman, assets) ? 0
                                                                                                : 1;
  }
  window->Run([&] { DrawDemoDesktop(vman, assets); }, vman.screen());
  return 0;
}

}  // namespace

// What cannot go on (a missing font, too little memory) ends kvscreen with a message.
int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "kvscreen: out of memory\n");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "kvscreen: %s\n", error.what());
  }
  return 1;
}
