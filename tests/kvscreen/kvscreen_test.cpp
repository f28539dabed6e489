// kvscreen as a program: without a display it writes its PNGs, never through a link or
// into a pipe at its own default names, and its comparison leaves the filter's shared
// setting alone; on an X server (Xvfb) another process switches night mode, invalidates
// kvscreen's window, and the redrawn window is warm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/filter_binding.h"
#include "common/client_exports.h"
#include "common/counter_words.h"
#include "host/demo_desktop.h"
#include "host/glyph_renderer.h"
#include "kvscreen/png_file.h"
#include "tests/support/file_text.h"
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

  FilterClient() {
    const client::FilterBinding filter = client::BindFilterModule(kFilterModuleName);
    setConfig = filter.setConfig.function;
    getCounters = filter.getCounters.function;
  }
};

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string pattern = "/tmp/kv-kvscreen-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// kvscreen without a display, with `dir` as its working directory. `timeout` ends one
// that would wait for ever (opening a pipe that nobody reads).
kv::test::ProgramResult RunKvscreenIn(const fs::path &dir, const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec timeout 60 \"$@\"",
                                dir.string(), KV_KVSCREEN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return kv::test::RunProgram(argv, kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
}

struct Setting {
  ULONG on, r, g, b;
  bool operator==(const Setting &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Setting &s) {
  return out << "{" << s.on << ", " << s.r << ", " << s.g << ", " << s.b << "}";
}

Setting SharedSetting(const FilterClient &filter) {
  const counter::ConfigWords config = counter::LoadConfigWords(filter.getCounters());
  return {config.enabled, config.r, config.g, config.b};
}

ULONG SettingChanges(const FilterClient &filter) {
  return counter::LoadCounterWord(filter.getCounters(), counter::kCfgChanges);
}

// Night mode is shared by every display chain, the real monitors (kvgamma) and the
// panel: drawing the comparison reads the setting and never writes it, whether asked for
// or written because there is no display.
TEST(KvscreenTest, ComparisonLeavesTheSharedSettingAlone) {
  const struct {
    const char *label;
    std::vector<std::string> args;
    std::vector<std::string> written;
    const char *says;  // on stdout
  } cases[] = {
      {"without a display",
       {"--size", "320x240"},
       {"kvscreen.png", "kvscreen-compare.png"},
       "no display"},
      {"--compare", {"--size", "320x240", "--compare", "mine.png"}, {"mine.png"}, "wrote mine.png"},
  };
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(1, 30, 30, 30);  // as `kvctl KELVO023 ON 30 30 30` would
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const ULONG changes = SettingChanges(filter);
    ScratchDir scratch;
    const kv::test::ProgramResult result = RunKvscreenIn(scratch.path, c.args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    for (const std::string &name : c.written)
      EXPECT_GT(fs::file_size(scratch.path / name), 0u) << name;
    EXPECT_EQ(SettingChanges(filter), changes) << "the shared setting was written";
    EXPECT_EQ(SharedSetting(filter), (Setting{1, 30, 30, 30}));
  }
}

// A comparison written into a pipe stops mid-way, both halves drawn, until the pipe is
// read: the moment for another program to switch night mode, or for the comparison to be
// killed. Either way the shared setting afterwards is the last one given, not the
// comparison's.
TEST(KvscreenTest, SettingGivenWhileAComparisonIsDrawnStays) {
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "kvscreen ended by SIGTERM" : "kvctl ON 30 30 30 meanwhile");
    // Off to begin with, so that a comparison that switched night mode on for its right
    // half would be seen.
    filter.setConfig(0, 90, 80, 70);
    ScratchDir scratch;
    const std::string fifo = (scratch.path / "compare.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read end first, made one page small, so that kvscreen's write fills it and waits.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    kv::test::ChildProcess kvscreen({KV_KVSCREEN_PATH, "--size", "640x480", "--compare", fifo},
                                    kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "kvscreen wrote nothing into the pipe";

    Setting expected{0, 90, 80, 70};
    if (killed) {
      EXPECT_EQ(kvscreen.Stop(SIGTERM), 128 + SIGTERM);
    } else {
      const kv::test::ProgramResult kvctl =
          kv::test::RunProgram({KV_KVCTL_PATH, "KELVO023", "ON", "30", "30", "30"},
                               kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
      EXPECT_EQ(kvctl.exitCode, 0) << kvctl.err;
      expected = {1, 30, 30, 30};
      std::string picture;
      char chunk[4096];
      for (;;) {
        ASSERT_EQ(::poll(&ready, 1, 60000), 1);
        const ssize_t got = ::read(reader, chunk, sizeof chunk);
        if (got <= 0) break;  // kvscreen has closed the pipe
        picture.append(chunk, static_cast<std::size_t>(got));
      }
      EXPECT_EQ(kvscreen.Finish(), 0);
      const std::string copy = (scratch.path / "copy.png").string();
      WriteFileText(copy, picture);
      Bitmap both;
      EXPECT_EQ(LoadPng(copy, both), "");
      EXPECT_EQ(both.width(), 1280u);
    }
    ::close(reader);
    EXPECT_EQ(SharedSetting(filter), expected);
  }
}

// The left half is what the chain draws with night mode off, the right half what it
// draws now: warm when night mode is on, the same as the left when it is off.
TEST(KvscreenTest, ComparisonIsTheDesktopWithoutNightModeBesideTheDesktopNow) {
  const struct {
    const char *label;
    ULONG on;
    std::vector<std::string> mode;
  } cases[] = {
      {"night mode on", 1, {"--size", "320x240"}},
      {"night mode on, 16 bpp, software drawing",
       1,
       {"--size", "320x240", "--bpp", "16", "--simulate"}},
      {"night mode off", 0, {"--size", "320x240"}},
  };
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    filter.setConfig(c.on, 90, 80, 70);
    ScratchDir scratch;
    std::vector<std::string> args = c.mode;
    args.insert(args.end(), {"--png", "now.png", "--compare", "both.png"});
    const kv::test::ProgramResult compared = RunKvscreenIn(scratch.path, args);
    ASSERT_EQ(compared.exitCode, 0) << compared.err;
    EXPECT_EQ(compared.out.find("both halves") != std::string::npos, c.on == 0) << compared.out;
    args = c.mode;
    args.insert(args.end(), {"--night", "off", "--png", "off.png"});
    const kv::test::ProgramResult off = RunKvscreenIn(scratch.path, args);
    ASSERT_EQ(off.exitCode, 0) << off.err;

    Bitmap both, now, plain;
    ASSERT_EQ(LoadPng((scratch.path / "both.png").string(), both), "");
    ASSERT_EQ(LoadPng((scratch.path / "now.png").string(), now), "");
    ASSERT_EQ(LoadPng((scratch.path / "off.png").string(), plain), "");
    ASSERT_EQ(both.width(), 640u);
    ASSERT_EQ(both.height(), 240u);
    // Pixels of `half` that differ from those of `whole`.
    const auto differing = [&](const Bitmap &whole, ULONG half) {
      ULONG count = 0;
      for (ULONG y = 0; y < 240; ++y)
        for (ULONG x = 0; x < 320; ++x)
          count += ReadPixel(both.info(), half * 320 + x, y) != ReadPixel(whole.info(), x, y);
      return count;
    };
    EXPECT_EQ(differing(plain, 0), 0u) << "the left half is not the desktop with night mode off";
    EXPECT_EQ(differing(now, 1), 0u) << "the right half is not the desktop as drawn now";
    if (c.on == 1) {
      EXPECT_GT(differing(plain, 1), 320u * 240u / 2) << "the right half is not warm";
    }
  }
}

// A link, dangling or not, or a pipe, planted at a name kvscreen writes (its default names
// in a shared working directory, or a name the user gave) is refused with one line; the
// link and what it leads to stay as they were.
TEST(KvscreenTest, PlantedLinksAndPipesAreNotWrittenThrough) {
  enum class Planted { kLinkToFile, kDanglingLink, kFifo };
  const char *const isALink =
      "is a symbolic link, which is never followed; remove it or name another file";
  const char *const notAFile =
      "is not a regular file (a device or pipe is written only when named explicitly)";
  const struct {
    const char *label;
    std::vector<std::string> args;
    const char *name;  // in the working directory
    Planted planted;
  } cases[] = {
      {"default picture, link", {}, "kvscreen.png", Planted::kLinkToFile},
      {"default picture, dangling link", {}, "kvscreen.png", Planted::kDanglingLink},
      {"default picture, pipe", {}, "kvscreen.png", Planted::kFifo},
      {"default comparison, link", {}, "kvscreen-compare.png", Planted::kLinkToFile},
      {"default comparison, pipe", {}, "kvscreen-compare.png", Planted::kFifo},
      {"--png, link", {"--png", "out.png"}, "out.png", Planted::kLinkToFile},
      {"--png, dangling link", {"--png", "out.png"}, "out.png", Planted::kDanglingLink},
      {"--compare, link", {"--compare", "out.png"}, "out.png", Planted::kLinkToFile},
      {"--compare, dangling link", {"--compare", "out.png"}, "out.png", Planted::kDanglingLink},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir shared, home;
    const fs::path planted = shared.path / c.name;
    const fs::path victim = home.path / "important.txt";
    if (c.planted == Planted::kFifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
      if (c.planted == Planted::kLinkToFile) {
        WriteFileText(victim.string(), "the victim's notes\n");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
      }
      fs::create_symlink(victim, planted);
    }
    std::vector<std::string> args{"--size", "160x120"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const kv::test::ProgramResult result = RunKvscreenIn(shared.path, args);

    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err, std::string("kvscreen: cannot write ") + c.name + ": " +
                              (c.planted == Planted::kFifo ? notAFile : isALink) + "\n");
    if (c.planted == Planted::kFifo) {
      EXPECT_TRUE(fs::is_fifo(planted));
      continue;
    }
    ASSERT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(fs::read_symlink(planted), victim);
    if (c.planted == Planted::kDanglingLink) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "the link's target was created";
      continue;
    }
    EXPECT_TRUE(ReadFileText(victim.string()) == "the victim's notes\n")
        << "the link's target was overwritten";
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Names given on the command line may still be a device or a pipe: /dev/stdout here (a
// FIFO given with --compare is written in SettingGivenWhileAComparisonIsDrawnStays).
TEST(KvscreenTest, PictureGoesToStandardOutputWhenNamed) {
  ScratchDir scratch;
  const kv::test::ProgramResult result =
      RunKvscreenIn(scratch.path, {"--size", "160x120", "--png", "/dev/stdout"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("\x89PNG\r\n\x1A\n")) << result.out.substr(0, 40);
  EXPECT_NE(result.out.find("IEND"), std::string::npos);
}

TEST(KvscreenTest, NightOptionSwitchesAtStartWithThePercentagesInForce) {
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(0, 90, 80, 70);
  ScratchDir scratch;
  const std::string png = (scratch.path / "night.png").string();
  const kv::test::ProgramResult result =
      kv::test::RunProgram({KV_KVSCREEN_PATH, "--night", "on", "--png", png, "--size", "320x240"},
                           kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const counter::ConfigWords config = counter::LoadConfigWords(filter.getCounters());
  EXPECT_EQ(config.enabled, 1u);  // and it stays on
  EXPECT_EQ(config.r, 90u);
  EXPECT_EQ(config.b, 70u);

  Bitmap picture;
  ASSERT_EQ(LoadPng(png, picture), "");
  const POINTL hills = DemoHillProbe(320, 240);
  ULONG seen = 0;
  std::memcpy(&seen, picture.row(static_cast<ULONG>(hills.y)) + 4 * hills.x, sizeof seen);
  const ULONG warm = (kDemoHillColour >> 16 & 0xFF) * 90 / 100 << 16 |
                     (kDemoHillColour >> 8 & 0xFF) * 80 / 100 << 8 |
                     (kDemoHillColour & 0xFF) * 70 / 100;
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
       fs::path(kTextFontPath).parent_path().string(), KV_KVSCREEN_PATH,
       (scratch.path / "compare.png").string()},
      kv::test::EnvironmentWith({{"DISPLAY", nullptr}}));
  if (result.exitCode == 77 || result.err.starts_with("unshare:"))
    GTEST_SKIP() << "cannot hide the font: " << result.err;

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, std::string("kvscreen: cannot load the font ") + kTextFontPath + "\n");
  EXPECT_FALSE(fs::exists(scratch.path / "compare.png"));
  const counter::ConfigWords config = counter::LoadConfigWords(filter.getCounters());
  EXPECT_EQ(config.enabled, 1u);
  EXPECT_EQ(config.r, 90u);
}

TEST(KvscreenTest, NightModeSwitchedFromAnotherProcessShowsOnTheNextRedraw) {
  if (!kv::test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(0, 100, 85, 65);
  kv::test::XvfbServer server;  // 640 x 480
  kv::test::ChildProcess kvscreen(
      {KV_KVSCREEN_PATH, "--size", "640x480"},
      kv::test::EnvironmentWith({{"DISPLAY", server.display().c_str()}}));

  const auto probe = kv::test::X11Probe::Open(server.display());
  ASSERT_NE(probe, nullptr);
  const POINTL hills = DemoHillProbe(640, 480);
  EXPECT_TRUE(kv::test::Eventually(
      [&] { return probe->FindWindow("kvscreen") && probe->Pixel(hills) == kDemoHillColour; },
      std::chrono::seconds(20)))
      << "kvscreen's window did not show the desktop";

  // As kvctl does: switch, then invalidate the window so that its owner redraws it.
  filter.setConfig(1, 100, 85, 65);
  probe->Invalidate();
  constexpr ULONG kWarmHills = 0x3C << 16 | (0x8D * 85 / 100) << 8 | (0x4F * 65 / 100);
  ULONG seen = 0;
  EXPECT_TRUE(kv::test::Eventually([&] { return (seen = probe->Pixel(hills)) == kWarmHills; },
                                   std::chrono::seconds(20)))
      << std::hex << "the hills stayed " << seen;
}

}  // namespace
}  // namespace kv::host::test
