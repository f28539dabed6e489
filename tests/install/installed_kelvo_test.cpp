// Kelvo as `cmake --install` leaves it in a prefix of its own (made by the install.prefix
// test, its bin/ read-only as /usr/bin is to a user): the prefix holds exactly the
// installed files, they pass their validators, and the programs run from it in a user's
// environment, with no KELVO_LIBPATH and no build folder on any path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/default_percentages.h"
#include "host/driver/bitmap.h"
#include "host/demo_desktop.h"
#include "kvscreen/png_file.h"
#include "panel/panel_settings.h"
#include "panel/profile_settings.h"
#include "platform/ascii_case.h"
#include "tests/support/file_mode.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/x11_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using kv::test::ChildErrors;
using kv::test::ChildProcess;
using kv::test::Eventually;
using kv::test::OnPath;
using kv::test::ProgramResult;
using kv::test::RunProgram;
using kv::test::X11Probe;
using kv::test::XvfbServer;

const fs::path kPrefix = KV_INSTALL_PREFIX;

std::string Installed(const char *program) { return (kPrefix / "bin" / program).string(); }

std::set<std::string> Lines(const std::string &text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

TEST(InstalledFilesTest, ThePrefixHoldsTheProgramsTheFilterAndTheirFilesOnly) {
  const std::set<std::string> expected = Lines(ReadFileText(KV_INSTALLED_FILES));
  ASSERT_FALSE(expected.empty());
  std::set<std::string> found;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(kPrefix)) {
    if (entry.is_directory()) continue;
    // Lexically: relative() would follow the links into graphical-session.target.wants.
    const std::string name = entry.path().lexically_relative(kPrefix).string();
    found.insert(name);
    EXPECT_EQ(PermissionBits(entry.path()), name.starts_with("bin/") ? 0755u : 0644u) << name;
  }
  EXPECT_EQ(found, expected);
}

TEST(InstalledFilesTest, TheDesktopEntryIsValid) {
  if (!OnPath("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  const fs::path entry = kPrefix / "share/applications/kelvo2.desktop";
  const ProgramResult result = RunProgram({"/usr/bin/env", "desktop-file-validate", entry.string()},
                                          kv::test::EnvironmentWith({}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out + result.err, "");
}

TEST(InstalledFilesTest, TheManualPagesRenderWithoutWarnings) {
  if (!OnPath("groff")) GTEST_SKIP() << "groff is not installed";
  for (const char *page : {"kelvo2", "kvctl", "kvcheck", "kvgamma", "kvscreen"}) {
    const fs::path file = kPrefix / "share/man/man1" / (std::string(page) + ".1.gz");
    const char *render = "gzip -dc \"$1\" | groff -ww -man -Tutf8 | grep -c .";
    const ProgramResult result =
        RunProgram({"/bin/sh", "-c", render, "sh", file.string()}, kv::test::EnvironmentWith({}));
    EXPECT_EQ(result.err, "") << page;
    EXPECT_GT(std::stoi("0" + result.out), 40) << page;  // rendered, not an empty page
  }
}

TEST(InstalledFilesTest, TheUserUnitsVerify) {
  if (!OnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  TempDir runtime;  // a user manager's runtime directory, for --user
  // lintian brings man along; without it the Documentation= lines cannot be checked.
  const bool withMan = OnPath("man");
  const auto verify = [&](const std::vector<std::string> &units) {
    std::vector<std::string> argv{"/usr/bin/env", "systemd-analyze", "verify", "--user"};
    if (!withMan) argv.push_back("--man=no");
    argv.insert(argv.end(), units.begin(), units.end());
    return RunProgram(argv,
                      kv::test::EnvironmentWith({{"XDG_RUNTIME_DIR", runtime.path().c_str()},
                                                 {"MANPATH", (kPrefix / "share/man").c_str()}}));
  };
  // Some containers cannot start even the verifying manager: a unit known to be good
  // tells that apart from a fault of ours.
  std::ofstream(runtime / "kv-probe.service") << "[Service]\nExecStart=/bin/true\n";
  const ProgramResult probe = verify({runtime / "kv-probe.service"});
  if (probe.exitCode != 0 || !probe.err.empty())
    GTEST_SKIP() << "systemd-analyze verify cannot run here: " << probe.err;

  const fs::path units = kPrefix / "lib/systemd/user";
  if (!withMan)
    std::printf("note: man is not installed, the units' manual pages are not checked\n");
  const ProgramResult result =
      verify({units / "kvgamma.service", units / "kelvo2-schedule.service"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(
      ReadFileText(units / "kvgamma.service").find("\nExecStart=" + Installed("kvgamma") + "\n"),
      std::string::npos);
  EXPECT_NE(ReadFileText(units / "kelvo2-schedule.service")
                .find("\nExecStart=" + Installed("kelvo2") + " /TRAY\n"),
            std::string::npos);
}

// Both units start with every graphical session without anyone enabling them: a relative
// link in the target's .wants folder, which holds wherever the prefix lies.
TEST(InstalledFilesTest, TheUserUnitsStartWithEveryGraphicalSession) {
  const fs::path units = kPrefix / "lib/systemd/user";
  for (const char *unit : {"kvgamma.service", "kelvo2-schedule.service"}) {
    const fs::path link = units / "graphical-session.target.wants" / unit;
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), fs::path("..") / unit);
    std::error_code dangling;
    EXPECT_TRUE(fs::equivalent(link, units / unit, dangling)) << link << " " << dangling.message();
  }
}

// A user of the installed Kelvo: a home and configuration folder of the test's own, a
// private runtime directory, the prefix's bin/ on PATH and nothing else of Kelvo's.
class InstalledKelvoTest : public ::testing::Test {
 protected:
  static constexpr char kAsan[] = "ASAN_OPTIONS=verify_asan_link_order=0";
  // Qt's X11 platform leaks inside its D-Bus libraries at start-up, at times.
  static constexpr char kWindowAsan[] = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";

  std::vector<std::string> Env(const char *asanOptions = kAsan) const {
    std::vector<std::string> env{"PATH=" + (kPrefix / "bin").string() + ":/usr/bin:/bin",
                                 "HOME=" + home_.path(),
                                 "XDG_CONFIG_HOME=" + configHome_,
                                 "KELVO_RUNTIME_DIR=" + runtime_.path(),
                                 "QT_QPA_PLATFORM=xcb",
                                 asanOptions,
                                 "LSAN_OPTIONS=suppressions=" KV_QT_LEAKS_SUPPRESSIONS};
    if (server_) env.push_back("DISPLAY=" + server_->display());
    return env;
  }

  TempDir home_, runtime_;
  std::string configHome_ = home_ / "settings";  // not there until the first save
  std::unique_ptr<XvfbServer> server_;
};

TEST_F(InstalledKelvoTest, KvscreenDrawsTheWarmDesktopThroughTheInstalledFilter) {
  const std::string png = home_ / "warm.png";
  const ProgramResult drawn = RunProgram(
      {Installed("kvscreen"), "--night", "on", "--size", "320x240", "--png", png}, Env());
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;

  kv::host::Bitmap picture;
  ASSERT_EQ(kv::host::LoadPng(png, picture), "");
  const POINTL hills = kv::host::DemoHillProbe(320, 240);
  ULONG seen = 0;
  std::memcpy(&seen, picture.row(static_cast<ULONG>(hills.y)) + 4 * hills.x, sizeof seen);
  constexpr ULONG kHills = kv::host::kDemoHillColour;
  constexpr ULONG kWarm = (kHills >> 16 & 0xFF) * kv::kDefaultPctR / 100 << 16 |
                          (kHills >> 8 & 0xFF) * kv::kDefaultPctG / 100 << 8 |
                          (kHills & 0xFF) * kv::kDefaultPctB / 100;
  EXPECT_EQ(seen & 0xFFFFFF, kWarm) << std::hex << seen;
}

TEST_F(InstalledKelvoTest, KvctlAndKvcheckFindTheFilterByName) {
  // Found and loaded (a missing filter is code 1), but nothing else holds its state, so
  // the setting would reach no display chain: code 3.
  const ProgramResult switched = RunProgram({Installed("kvctl"), "KELVO023", "ON"}, Env());
  EXPECT_EQ(switched.exitCode, 3) << switched.out;
  EXPECT_EQ(switched.out,
            "kvctl: no other program holds the filter's state, so no display "
            "chain receives the setting\n");
  // Found and loaded, but no display chain runs: code 4, where a missing filter is 1.
  const ProgramResult checked = RunProgram({Installed("kvcheck")}, Env());
  EXPECT_EQ(checked.exitCode, 4) << checked.out;
  EXPECT_NE(checked.out.find("(magic=0)"), std::string::npos) << checked.out;
}

// The installed kvscreen in its window is the display chain that holds the filter.
class InstalledKelvoOnXTest : public InstalledKelvoTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
    chain_ = std::make_unique<ChildProcess>(std::vector<std::string>{Installed("kvscreen")}, Env());
    ASSERT_TRUE(WaitForWindow("kvscreen"));
  }

  std::unique_ptr<X11Probe> WaitForWindow(const std::string &title) const {
    return X11Probe::WaitFor(server_->display(), title);
  }

  // The files named KELVO023.so that our chain process has mapped.
  std::set<std::string> FilterFilesOfTheChain() const {
    const std::string ours = "KELVO_RUNTIME_DIR=" + runtime_.path();
    for (const fs::directory_entry &process : fs::directory_iterator("/proc")) {
      std::error_code error;
      if (fs::read_symlink(process.path() / "exe", error) != Installed("kvscreen")) continue;
      std::string environ = ReadFileText(process.path() / "environ");
      std::replace(environ.begin(), environ.end(), '\0', '\n');
      if (Lines(environ).count(ours) == 0) continue;
      std::set<std::string> files;
      for (const std::string &line : Lines(ReadFileText(process.path() / "maps"))) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.ends_with("/KELVO023.so"))
          files.insert(line.substr(path));
      }
      return files;
    }
    return {};
  }

  std::string NightModeLine() const {
    const ProgramResult report = RunProgram({Installed("kvcheck")}, Env());
    const std::size_t line = report.out.find("\nnight mode: ");
    if (report.exitCode != 0 || line == std::string::npos) return report.out;
    return report.out.substr(line + 1, report.out.find('\n', line + 1) - line - 1);
  }

  std::unique_ptr<ChildProcess> chain_;
};

TEST_F(InstalledKelvoOnXTest, TheToolsReachTheFilterOfTheRunningChain) {
  EXPECT_EQ(FilterFilesOfTheChain(),
            std::set<std::string>{(kPrefix / "lib/kelvo/KELVO023.so").string()});
  const ProgramResult switched =
      RunProgram({Installed("kvctl"), "KELVO023", "ON", "90", "80", "70"}, Env());
  EXPECT_EQ(switched.exitCode, 0) << switched.out;
  EXPECT_EQ(NightModeLine(), "night mode: ON  R=90% G=80% B=70%  (changes via KVCTL: 1)");
}

TEST_F(InstalledKelvoOnXTest, Kelvo2KeepsItsProfileInTheUsersConfigFolder) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // The first start: the notice confirmed is the first save.
  ChildProcess panel({Installed("kelvo2")}, Env(kWindowAsan), ChildErrors::kDiscarded);
  const auto notice = WaitForWindow("Kelvo - Notice");
  ASSERT_TRUE(notice);
  notice->Type("Return", Env());
  const auto window = WaitForWindow("Kelvo 0.0.23");
  ASSERT_TRUE(window);
  const std::string profile = configHome_ + "/kelvo/KELVO2.INI";
  EXPECT_TRUE(Eventually([&] { return fs::exists(profile); }));
  window->Close();
  EXPECT_EQ(panel.Finish(), 0);

  EXPECT_EQ(PermissionBits(configHome_), 0700u);
  EXPECT_EQ(PermissionBits(configHome_ + "/kelvo"), 0700u);
  EXPECT_EQ(PermissionBits(profile), 0600u);
  EXPECT_FALSE(fs::exists(kPrefix / "bin/KELVO2.INI"));
  kv::panel::PanelSettings stored;
  kv::panel::LoadSettings(profile, stored);
  EXPECT_EQ(stored.Accepted, 1);

  // /APPLY reads the settings from there.
  for (std::int32_t row = 0; row < kv::panel::kPresetCount; ++row)
    if (kv::platform::EqualsIgnoringAsciiCase(kv::panel::PresetTable[row].id, "AMBER"))
      stored.ModeId = row;
  stored.On = 1;
  stored.Intensity = 100;
  ASSERT_TRUE(kv::panel::SaveSettings(profile, stored));
  const ProgramResult applied = RunProgram({Installed("kelvo2"), "/APPLY"}, Env());
  EXPECT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_TRUE(NightModeLine().starts_with("night mode: ON  R=100% G=45% B=8%")) << NightModeLine();
}

}  // namespace
