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
#include "host/display_driver.h"
#include "host/kvscreen_options.h"
#include "host/night_setting.h"
#include "host/png_file.h"
#include "host/screen_window.h"
#include "host/video_manager.h"

namespace {

using namespace kv::host;

constexpr char kDefaultPng[] = "kvscreen.png";
constexpr char kDefaultComparePng[] = "kvscreen-compare.png";

// Messages quote paths and values as they were given; a line break or other control
// character in one is shown as an escape, so that every message stays one line.
std::string OneLine(const std::string &text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      line += escape;
    }
  }
  return line;
}

void Complain(const std::string &what) { std::fprintf(stderr, "kvscreen: %s\n", OneLine(what).c_str()); }

bool Save(const std::string &path, const BMAPINFO &bitmap) {
  const std::string why = SavePng(path, bitmap);
  if (!why.empty()) {
    Complain("cannot write " + why);
    return false;
  }
  std::printf("kvscreen: wrote %s\n", OneLine(path).c_str());
  return true;
}

// Night mode off, then on with the filter's percentages; the previous setting afterwards.
bool WriteComparison(const std::string &path, const DisplayChain &chain, VideoManager &vman,
                     const DemoAssets &assets) {
  const ChainFilter *filter = chain.ConfigurableFilter();
  if (filter == nullptr || filter->getCounters == nullptr) {
    std::fprintf(stderr, "kvscreen: --compare needs a filter with KVSetConfig in the chain\n");
    return false;
  }
  // The previous setting comes back also when drawing fails.
  const struct Restore {
    const ChainFilter &filter;
    NightSetting previous;
    ~Restore() { ApplyNightSetting(filter, previous); }
  } restore{*filter, CurrentNightSetting(*filter)};
  const NightSetting &previous = restore.previous;
  ApplyNightSetting(*filter, {0, previous.r, previous.g, previous.b});
  DrawDemoDesktop(vman, assets);
  const Bitmap off = Duplicate(vman.screen());
  ApplyNightSetting(*filter, {1, previous.r, previous.g, previous.b});
  DrawDemoDesktop(vman, assets);
  return Save(path, SideBySide(off, vman.screen()).info());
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

bool DrawOnce(const std::string &path, VideoManager &vman, const DemoAssets &assets) {
  DrawDemoDesktop(vman, assets);
  return Save(path, vman.screen().info());
}

int Run(int argc, char **argv) {
  KvscreenOptions options;
  const std::string wrong = ParseKvscreenOptions(std::vector<std::string>(argv + 1, argv + argc), options);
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
  const std::string line = options.chainLine.empty() ? ChainLineFromEnvironment() : options.chainLine;
  if (const std::string why = chain.Load(line); !why.empty()) {
    Complain(why);
    return 1;
  }
  if (options.night && !SwitchNightMode(chain, *options.night)) return 1;
  VideoManager vman(chain, DisplayScreen());
  SetArrowPointer(vman);
  const DemoAssets assets = MakeDemoAssets(DisplayScreen().info(), photo,
                                           std::filesystem::path(options.imagePath).filename().string());

  if (!options.pngPath.empty() || !options.comparePath.empty()) {
    bool ok = true;
    if (!options.pngPath.empty()) ok = DrawOnce(options.pngPath, vman, assets) && ok;
    if (!options.comparePath.empty()) ok = WriteComparison(options.comparePath, chain, vman, assets) && ok;
    return ok ? 0 : 1;
  }

  std::string why;
  const auto window = ScreenWindow::Open(options.mode.width, options.mode.height, "kvscreen", why);
  if (window == nullptr) {
    std::printf("kvscreen: %s; writing %s and %s instead\n", why.c_str(), kDefaultPng, kDefaultComparePng);
    const bool ok = DrawOnce(kDefaultPng, vman, assets);
    return ok && WriteComparison(kDefaultComparePng, chain, vman, assets) ? 0 : 1;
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
