// kelvo2 as a program: without a display, in its apply modes, and its window and notice
// on an Xvfb server, with a holder process playing the display chain.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/counter_words.h"
#include "panel/profile_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/x11_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace counter = kv::counter;
using kv::panel::LoadSettings;
using kv::panel::PanelSettings;
using kv::test::ChainHolder;
using kv::test::ChildErrors;
using kv::test::ChildProcess;
using kv::test::EnvironmentChanges;
using kv::test::EnvironmentWith;
using kv::test::Eventually;
using kv::test::ProgramResult;
using kv::test::RunProgram;
using kv::test::X11Probe;
using kv::test::XvfbServer;

const std::string kKelvo2 = KV_KELVO2_PATH;

class Kelvo2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
    chain_ = std::make_unique<ChainHolder>(Env());
    ASSERT_EQ((*chain_)("init 5"), 0u);
  }

  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const {
    EnvironmentChanges changes{{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()},
                               {"KELVO_LIBPATH", nullptr},
                               {"KELVO2_PROFILE", profile_.c_str()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", server_ ? server_->display().c_str() : nullptr},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                               {"LSAN_OPTIONS", "suppressions=" KV_QT_LEAKS_SUPPRESSIONS}};
    changes.insert(changes.end(), more.begin(), more.end());
    return EnvironmentWith(changes);
  }

  // Qt's X11 platform leaks inside its D-Bus libraries at start-up, at times, and the
  // unwinder cannot always tell those allocations apart: leak checking is left to the
  // modes without a window.
  std::vector<std::string> WindowEnv(EnvironmentChanges more = {}) const {
    more.insert(more.begin(), {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"});
    return Env(more);
  }

  void WriteProfile(const std::string &lines) { std::ofstream(profile_) << "[Kelvo2]\n" << lines; }
  PanelSettings Stored() const {
    PanelSettings stored;
    LoadSettings(profile_, stored);
    return stored;
  }
  ULONG Word(ULONG k) { return chain_->Word(k); }
  int ConfigChanges() { return static_cast<int>(Word(counter::kCfgChanges)); }

  // The window of that title, found on the server.
  std::unique_ptr<X11Probe> WaitForWindow(const std::string &title) {
    return X11Probe::WaitFor(server_->display(), title);
  }

  TempDir runtimeDir_, dir_;
  std::string profile_ = dir_ / "KELVO2.INI";
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChainHolder> chain_;
};

TEST(Kelvo2WithoutDisplay, EndsWithCodeOneAndSaysWhy) {
  TempDir dir;
  for (const char *option : {"", "/APPLY"}) {
    std::vector<std::string> argv{kKelvo2};
    if (*option != '\0') argv.push_back(option);
    const ProgramResult result =
        RunProgram(argv, EnvironmentWith({{"DISPLAY", nullptr},
                                          {"KELVO2_PROFILE", (dir / "KELVO2.INI").c_str()},
                                          {"KELVO_RUNTIME_DIR", dir.path().c_str()}}));
    EXPECT_EQ(result.exitCode, 1) << option;
    EXPECT_EQ(result.err, "kelvo2: cannot reach the X display (DISPLAY is not set)\n") << option;
  }
}

TEST_F(Kelvo2Test, ApplyNeedsTheNoticeConfirmedOnce) {
  WriteProfile("On=1\n");
  EXPECT_EQ(RunProgram({kKelvo2, "/APPLY"}, Env()).exitCode, 3);
  EXPECT_EQ(ConfigChanges(), 0);  // the filter untouched
  WriteProfile("Accepted=1\nModeId=amber\nIntensity=100\n");
  const ProgramResult result = RunProgram({kKelvo2, "-apply"}, Env());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Word(counter::kCfgEnabled), 1u);
  EXPECT_EQ(Word(counter::kCfgG), 45u);
  EXPECT_EQ(Word(counter::kCfgB), 8u);
  // A filter that cannot be loaded: still repainted, but code 1.
  EXPECT_EQ(RunProgram({kKelvo2, "/Apply", "/m:NOSUCHFILTER"}, Env()).exitCode, 1);
  EXPECT_EQ(RunProgram({kKelvo2, "/APPLY", "-M:"}, Env()).exitCode, 1);
  EXPECT_EQ(ConfigChanges(), 1);
}

// libfaketime itself rather than the faketime program, which would stand between the test
// and kelvo2 and take its signals.
std::string FakeTimeLibrary() {
  for (const auto &entry : std::filesystem::directory_iterator("/usr/lib")) {
    const std::filesystem::path library = entry.path() / "faketime/libfaketime.so.1";
    if (std::filesystem::exists(library)) return library.string();
  }
  return {};
}

TEST_F(Kelvo2Test, OneResidentInstanceKeepsTheScheduleUntilTerminated) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteProfile("Accepted=1\nOn=0\nSchedOn=1\nSchedFrom=1200\nSchedTo=420\n");
  // 21:00, inside the window: night mode goes on whatever the profile says.
  ChildProcess resident(
      {kKelvo2, "/APPLY"},
      Env({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", "@2026-12-16 21:00:00"}}),
      ChildErrors::kCollected);
  EXPECT_TRUE(Eventually([&] { return ConfigChanges() == 1; }));
  EXPECT_EQ(Word(counter::kCfgEnabled), 1u);
  EXPECT_TRUE(Eventually([&] { return Stored().On == 1; }));  // the switch is saved
  const ProgramResult second = RunProgram({kKelvo2, "/APPLY"}, Env());
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ConfigChanges(), 1);  // the second applied nothing
  EXPECT_EQ(resident.Stop(SIGTERM), 0);
  EXPECT_EQ(resident.errors(), "");
}

TEST_F(Kelvo2Test, AWindowOpenedAfterTheResidentSwitchKeepsNightModeOn) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteProfile("Accepted=1\nOn=0\nModeId=red\nSchedOn=1\nSchedFrom=1200\nSchedTo=360\n");
  ChildProcess resident(
      {kKelvo2, "/APPLY"},
      Env({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", "@2026-12-16 21:00:00"}}),
      ChildErrors::kCollected);
  EXPECT_TRUE(Eventually([&] { return Stored().On == 1; }));
  EXPECT_EQ(Stored().ModeId, 10);  // the other settings as they were
  EXPECT_EQ(Stored().SchedFrom, 1200);
  // The window starts from the saved On and sends it: night mode stays on.
  ChildProcess panel({kKelvo2}, WindowEnv({{"LD_PRELOAD", fakeTime.c_str()},
                                           {"FAKETIME", "@2026-12-16 21:01:00"}}));
  const auto window = WaitForWindow("Kelvo 0.0.23");
  ASSERT_TRUE(window);
  EXPECT_TRUE(Eventually([&] { return ConfigChanges() == 2; }));
  EXPECT_EQ(Word(counter::kCfgEnabled), 1u);
  EXPECT_EQ(Word(counter::kCfgG), 10u);  // RED
  window->Close();
  EXPECT_EQ(panel.Finish(), 0);
  EXPECT_EQ(Stored().On, 1);
  EXPECT_EQ(resident.Stop(SIGTERM), 0);
  EXPECT_EQ(resident.errors(), "");
}

// The sun schedule kept by the resident instance in Berlin, the place known from TZ alone
// (the profile names none). The faked clock runs sixty times as fast, so each minute takes
// a second: 16 December 2026, sunset 15:52; 17 December, sunrise 08:12. The fixed window
// 20:00-07:00 would decide every one of these minutes the other way.
TEST_F(Kelvo2Test, TheResidentInstanceSwitchesOnAfterSunsetAndOffAfterSunrise) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char *start;
    std::int32_t first, then;  // On at once, then after the boundary
    int boundaryMinutes;       // from the start
  };
  const Case cases[] = {{"@2026-12-16 15:46:00 x60", 0, 1, 6},
                        {"@2026-12-17 08:06:00 x60", 1, 0, 6}};
  for (const Case &c : cases) {
    WriteProfile("Accepted=1\nOn=" + std::to_string(1 - c.first) + "\nSchedOn=1\nSchedSun=1\n");
    const auto started = std::chrono::steady_clock::now();
    ChildProcess resident(
        {kKelvo2, "/APPLY"},
        Env({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", c.start}, {"TZ", "Europe/Berlin"}}),
        ChildErrors::kCollected);
    EXPECT_TRUE(Eventually([&] { return Stored().On == c.first; })) << c.start;
    EXPECT_EQ(Word(counter::kCfgEnabled), static_cast<ULONG>(c.first)) << c.start;
    EXPECT_TRUE(Eventually([&] { return Stored().On == c.then; }, std::chrono::seconds(30)))
        << c.start;
    EXPECT_EQ(Word(counter::kCfgEnabled), static_cast<ULONG>(c.then)) << c.start;
    // Not before the boundary: a second of the test is a minute of the faked clock.
    EXPECT_GE(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(c.boundaryMinutes - 1))
        << c.start;
    EXPECT_EQ(resident.Stop(SIGTERM), 0);
    EXPECT_EQ(resident.errors(), "");
  }
}

// A zone that names no place (UTC): the fixed times serve, 17:00 lies outside 20:00-07:00.
TEST_F(Kelvo2Test, WithoutAPlaceTheResidentInstanceKeepsTheFixedTimes) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteProfile("Accepted=1\nOn=1\nSchedOn=1\nSchedSun=1\n");
  ChildProcess resident(
      {kKelvo2, "/APPLY"},
      Env({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", "@2026-12-16 17:00:00"}, {"TZ", "UTC"}}),
      ChildErrors::kCollected);
  EXPECT_TRUE(Eventually([&] { return Stored().On == 0; }));
  EXPECT_EQ(Word(counter::kCfgEnabled), 0u);
  EXPECT_EQ(resident.Stop(SIGTERM), 0);
  EXPECT_EQ(resident.errors(), "");
}

TEST_F(Kelvo2Test, TheSunOptionStoresTheScheduleAndRefusesABadPlace) {
  WriteProfile("ModeId=red\n");
  ProgramResult result = RunProgram({kKelvo2, "/SUN:95,13.4", "/APPLY"}, Env());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(Stored().SchedSun, 0);  // nothing stored
  // Saved before anything else: here the apply mode then refuses for want of the notice.
  result = RunProgram({kKelvo2, "/APPLY", "/sun:-33.87,151.21"}, Env());
  EXPECT_EQ(result.exitCode, 3) << result.err;
  PanelSettings stored = Stored();
  EXPECT_EQ(stored.SchedOn, 1);
  EXPECT_EQ(stored.SchedSun, 1);
  EXPECT_EQ(stored.Latitude, -33.87);
  EXPECT_EQ(stored.Longitude, 151.21);
  EXPECT_EQ(stored.ModeId, 10);
  EXPECT_EQ(ConfigChanges(), 0);
}

TEST_F(Kelvo2Test, AKilledResidentInstanceLeavesNoLockBehind) {
  WriteProfile("Accepted=1\nSchedOn=1\nSchedFrom=0\nSchedTo=0\n");
  {
    ChildProcess resident({kKelvo2, "/APPLY"}, Env());
    EXPECT_TRUE(Eventually([&] { return ConfigChanges() == 1; }));
    EXPECT_EQ(resident.Stop(SIGKILL), 128 + SIGKILL);
  }
  ChildProcess next({kKelvo2, "-APPLY"}, Env());
  EXPECT_TRUE(Eventually([&] { return ConfigChanges() == 2; }));  // it runs, and applied
  EXPECT_EQ(next.Stop(SIGINT), 0);
}

TEST_F(Kelvo2Test, DecliningTheNoticeEndsWithoutTouchingAnything) {
  ChildProcess panel({kKelvo2}, WindowEnv());
  const auto notice = WaitForWindow("Kelvo - Notice");
  ASSERT_TRUE(notice);
  notice->Type("Escape", Env());
  EXPECT_EQ(panel.Finish(), 0);
  EXPECT_EQ(Stored().Accepted, 0);
  EXPECT_EQ(ConfigChanges(), 0);
}

TEST_F(Kelvo2Test, TheWindowAfterTheNoticeSwitchesTheFilterFromTheKeyboard) {
  WriteProfile("Lang=0\nModeId=red\n");
  ChildProcess panel({kKelvo2}, WindowEnv());
  const auto notice = WaitForWindow("Kelvo - Hinweis");
  ASSERT_TRUE(notice);
  notice->Type("Return", Env());
  const auto window = WaitForWindow("Kelvo 0.0.23");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->FixedSize());
  EXPECT_EQ(Stored().Accepted, 1);
  EXPECT_TRUE(Eventually([&] {  // RED applied
    return Word(counter::kCfgEnabled) == 1 && Word(counter::kCfgG) == 10;
  }));
  // The On check box has the focus: a space switches night mode off and saves it.
  window->Type("space", Env());
  EXPECT_TRUE(Eventually([&] { return Word(counter::kCfgEnabled) == 0; }));
  EXPECT_TRUE(Eventually([&] { return Stored().On == 0; }));
  window->Close();
  EXPECT_EQ(panel.Finish(), 0);
}

}  // namespace
