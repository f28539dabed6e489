// kvscreen as a program: without a display it writes its PNGs and restores the filter's
// setting after the comparison; on an X server (Xvfb) another process switches night mode,
// invalidates kvscreen's window, and the redrawn window is warm.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "host/demo_desktop.h"
#include "host/glyph_renderer.h"
#include "host/png_file.h"
#include "platform/module_loader.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/x11_probe.h"
#include "tests/support/xvfb_server.h"

namespace kv::host::test {
namespace {

namespace fs = std::filesystem;

// The filter as a client program reaches it: loaded by name, bound by ordinal.
struct FilterClient {
  PFN_KVSETCONFIG setConfig = nullptr;
  PFN_KVGETCOUNTERS getCounters = nullptr;

  // Both pointers stay null when the module cannot be loaded, and each stays null when its own
  // ordinal is not found, so tests assert setConfig before they call it. Nothing here unloads the
  // module, which keeps the pointers usable after the constructor returns.
  FilterClient() {
    char failName[260] = "";
    platform::Module *module = nullptr;
    if (platform::LoadModule(failName, sizeof failName, kFilterModuleName, &module) != platform::kLoadOk) return;
    void *address = nullptr;
    if (platform::QueryProcAddr(module, kOrdinalSetConfig, &address) == platform::kLoadOk)
      setConfig = reinterpret_cast<PFN_KVSETCONFIG>(address);
    if (platform::QueryProcAddr(module, kOrdinalGetCounters, &address) == platform::kLoadOk)
      getCounters = reinterpret_cast<PFN_KVGETCOUNTERS>(address);
  }
};

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    // mkdtemp replaces the X characters in place, so it needs this writable string and not a
    // literal. On failure path stays empty.
    std::string pattern = "/tmp/kv-kvscreen-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(KvscreenTest, WithoutDisplayWritesPngsAndRestoresTheSetting) {
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  // Three different percentages, so that swapped channels or a setting put back only in part would
  // show in the checks below.
  filter.setConfig(1, 90, 80, 70);
  ScratchDir scratch;
  // kvscreen writes into its working directory.
  const kv::test::ProgramResult result = kv::test::RunProgram(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --size 320x240", scratch.path.string(), KV_KVSCREEN_PATH},
      kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
  // This is kvscreen's own exit code, because exec replaces the shell. A failed cd ends the shell
  // with a non-zero code as well.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("no display"), std::string::npos) << result.out;
  EXPECT_GT(fs::file_size(scratch.path / "kvscreen.png"), 0u);
  EXPECT_GT(fs::file_size(scratch.path / "kvscreen-compare.png"), 0u);
  // Read after kvscreen has ended, so these are the values it left behind. The filter's setting is
  // shared between processes, which is why this process can see them.
  const ULONG *counters = filter.getCounters();
  EXPECT_EQ(counters[counter::kCfgEnabled], 1u);
  EXPECT_EQ(counters[counter::kCfgR], 90u);
  EXPECT_EQ(counters[counter::kCfgG], 80u);
  EXPECT_EQ(counters[counter::kCfgB], 70u);
}

TEST(KvscreenTest, NightOptionSwitchesAtStartWithThePercentagesInForce) {
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  // Night mode starts off with percentages of its own. The option must flip only the switch and
  // leave these three numbers as they are.
  filter.setConfig(0, 90, 80, 70);
  ScratchDir scratch;
  const std::string png = (scratch.path / "night.png").string();
  const kv::test::ProgramResult result = kv::test::RunProgram(
      {KV_KVSCREEN_PATH, "--night", "on", "--png", png, "--size", "320x240"},
      kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const ULONG *counters = filter.getCounters();
  EXPECT_EQ(counters[counter::kCfgEnabled], 1u);  // and it stays on
  EXPECT_EQ(counters[counter::kCfgR], 90u);
  EXPECT_EQ(counters[counter::kCfgB], 70u);

  Bitmap picture;
  ASSERT_EQ(LoadPng(png, picture), "");
  const POINTL hills = DemoHillProbe(320, 240);
  ULONG seen = 0;
  // The offset of 4 bytes a pixel relies on LoadPng giving a 32-bit picture.
  std::memcpy(&seen, picture.row(static_cast<ULONG>(hills.y)) + 4 * hills.x, sizeof seen);
  // Each channel is multiplied before it is divided, and the fraction is dropped: a channel of 141
  // at 80 percent gives 112, not 113. The shifts bind less tightly than the arithmetic, so each
  // scaled channel is moved into place as a whole.
  const ULONG warm = (kDemoHillColour >> 16 & 0xFF) * 90 / 100 << 16 |
                     (kDemoHillColour >> 8 & 0xFF) * 80 / 100 << 8 | (kDemoHillColour & 0xFF) * 70 / 100;
  // The top byte carries no colour and is masked out.
  EXPECT_EQ(seen & 0xFFFFFF, warm) << std::hex << seen;
}

// The font hidden under an empty tmpfs in a mount namespace of kvscreen's own (needs root).
TEST(KvscreenTest, MissingFontEndsWithAMessageAndRestoresTheSetting) {
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "unshare is not installed";
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(1, 90, 80, 70);
  ScratchDir scratch;
  const kv::test::ProgramResult result = kv::test::RunProgram(
      {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
       "mount -t tmpfs tmpfs \"$0\" || exit 77; exec \"$1\" --size 320x240 --compare \"$2\"",
       fs::path(kTextFontPath).parent_path().string(), KV_KVSCREEN_PATH, (scratch.path / "compare.png").string()},
      kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
  // The shell exits with 77 when the tmpfs cannot be mounted, and unshare writes its own name
  // first when it is refused a namespace. Both say something about the machine and not about
  // kvscreen, so the test is skipped. Any other code goes on to the checks.
  if (result.exitCode == 77 || result.err.starts_with("unshare:"))
    GTEST_SKIP() << "cannot hide the font: " << result.err;

  EXPECT_EQ(result.exitCode, 1);
  // The whole error output is compared, so even one additional line from kvscreen fails the test.
  EXPECT_EQ(result.err, std::string("kvscreen: cannot load the font ") + kTextFontPath + "\n");
  EXPECT_FALSE(fs::exists(scratch.path / "compare.png"));
  // A comparison was asked for, yet the setting made above must still be in force after the early
  // end.
  const ULONG *counters = filter.getCounters();
  EXPECT_EQ(counters[counter::kCfgEnabled], 1u);
  EXPECT_EQ(counters[counter::kCfgR], 90u);
}

TEST(KvscreenTest, NightModeSwitchedFromAnotherProcessShowsOnTheNextRedraw) {
  if (!kv::test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  // Set before kvscreen starts, so that its first picture shows the hills in their plain colour.
  filter.setConfig(0, 100, 85, 65);
  // Declared before kvscreen and the probe: locals are destroyed in reverse order, so the server
  // outlives both of its clients.
  kv::test::XvfbServer server;  // 640 x 480
  kv::test::ChildProcess kvscreen({KV_KVSCREEN_PATH, "--size", "640x480"},
                                  kv::test::EnvironmentWith({{"DISPLAY", server.display().c_str()}}));

  const auto probe = kv::test::X11Probe::Open(server.display());
  ASSERT_NE(probe, nullptr);
  const POINTL hills = DemoHillProbe(640, 480);
  // The window appears some time after the process starts, hence the polling. The pixel is read
  // only once FindWindow has succeeded.
  EXPECT_TRUE(kv::test::Eventually([&] { return probe->FindWindow("kvscreen") && probe->Pixel(hills) == kDemoHillColour; },
                         std::chrono::seconds(20)))
      << "kvscreen's window did not show the desktop";

  // As kvctl does: switch, then invalidate the window so that its owner redraws it.
  filter.setConfig(1, 100, 85, 65);
  // The switch changes how later drawing is converted, not the pixels already in the window, so
  // without this redraw the hills would keep their old colour.
  probe->Invalidate();
  // Red at 100 percent stays 0x3C, green 141 * 85 / 100 gives 119 (0x77) and blue 79 * 65 / 100
  // gives 51 (0x33), so the pixel must be 0x3C7733.
  constexpr ULONG kWarmHills = 0x3C << 16 | (0x8D * 85 / 100) << 8 | (0x4F * 65 / 100);
  ULONG seen = 0;
  // The lambda stores each reading in seen, so that a timeout can report the last colour found.
  EXPECT_TRUE(kv::test::Eventually([&] { return (seen = probe->Pixel(hills)) == kWarmHills; },
                         std::chrono::seconds(20)))
      << std::hex << "the hills stayed " << seen;
}

}  // namespace
}  // namespace kv::host::test
