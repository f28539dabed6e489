// kelvo2 as a program: without a display, in its apply modes, and its window and notice
// on an Xvfb server, with a holder process playing the display chain.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include <sstream>

#include "common/counter_words.h"
#include "panel/profile_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_time.h"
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
using kv::test::FakeTimeLibrary;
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
  std::string ProfileText() const {
    std::ostringstream text;
    text << std::ifstream(profile_).rdbuf();
    return text.str();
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

// What the filter's words show while a keeper steps through a dusk or dawn, read with the
// change counter on both sides so that a reading never mixes two steps.
struct FilterReading {
  ULONG changes, on;
  kv::panel::Rgb rgb;
};

// The readings of the changes after the `after`th, one per change seen, until `done` holds
// for one or the time is up.
template <typename Done>
std::vector<FilterReading> ReadSteps(ChainHolder &chain, ULONG after, Done done,
                                     std::chrono::seconds longest = std::chrono::seconds(40)) {
  std::vector<FilterReading> seen;
  const auto deadline = std::chrono::steady_clock::now() + longest;
  while (std::chrono::steady_clock::now() < deadline) {
    const ULONG before = chain.Word(counter::kCfgChanges);
    const FilterReading reading{before,
                                chain.Word(counter::kCfgEnabled),
                                {static_cast<std::int32_t>(chain.Word(counter::kCfgR)),
                                 static_cast<std::int32_t>(chain.Word(counter::kCfgG)),
                                 static_cast<std::int32_t>(chain.Word(counter::kCfgB))}};
    if (chain.Word(counter::kCfgChanges) != before) continue;
    if (before > after && (seen.empty() || seen.back().changes != before)) seen.push_back(reading);
    if (done(reading)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return seen;
}

// Every channel moves one way, by no more points than changes came between two readings.
void ExpectGradual(const std::vector<FilterReading> &seen, int way, const std::string &what) {
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const FilterReading &a = seen[i - 1], &b = seen[i];
    for (const auto channel : {&kv::panel::Rgb::r, &kv::panel::Rgb::g, &kv::panel::Rgb::b}) {
      const std::int32_t move = (b.rgb.*channel - a.rgb.*channel) * way;
      EXPECT_GE(move, 0) << what << " at change " << b.changes;
      EXPECT_LE(move, static_cast<std::int32_t>(b.changes - a.changes))
          << what << " at change " << b.changes;
    }
  }
}

// The resident instance on a faked clock that runs 240 times as fast: a dusk and a dawn by
// the sun in Berlin (16 December 2026, sunset 15:52 and civil dusk 42 minutes later; 17
// December, civil dawn about 07:30 and sunrise 08:12), and fixed times with Transition=30.
TEST_F(Kelvo2Test, TheResidentInstanceBringsDuskAndDawnGradually) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char *profile, *start, *zone;
    int way;  // -1 the warmth comes, +1 it goes
  };
  const Case cases[] = {
      {"On=0\nSchedSun=1\n", "@2026-12-16 15:51:00 x240", "Europe/Berlin", -1},
      {"On=1\nSchedSun=1\n", "@2026-12-17 07:20:00 x240", "Europe/Berlin", +1},
      {"On=0\nTransition=30\n", "@2026-12-16 19:59:00 x240", "UTC", -1},
  };
  for (const Case &c : cases) {
    WriteProfile(std::string("Accepted=1\nSchedOn=1\n") + c.profile);
    const ULONG changesBefore = Word(counter::kCfgChanges);
    ChildProcess resident(
        {kKelvo2, "/APPLY"},
        Env({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", c.start}, {"TZ", c.zone}}),
        ChildErrors::kCollected);
    const kv::panel::Rgb white{100, 100, 100}, warm{100, 85, 65};
    std::vector<FilterReading> seen =
        ReadSteps(*chain_, changesBefore, [&](const FilterReading &r) {
          return r.changes > changesBefore + 1 && (c.way < 0 ? r.rgb == warm : r.on == 0);
        });
    ASSERT_GE(seen.size(), 2u) << c.start;
    // Before a dusk the decision at start switches off; a dawn ends with the switch off.
    if (c.way < 0) {
      EXPECT_EQ(seen.front().on, 0u) << c.start;
      seen.erase(seen.begin());
    } else {
      EXPECT_EQ(seen.back().on, 0u) << c.start;
      seen.pop_back();
    }
    ASSERT_GE(seen.size(), 35u) << c.start;  // a step at least for each point of blue
    EXPECT_EQ(seen.front().rgb, c.way < 0 ? white : warm) << c.start;
    EXPECT_EQ(seen.back().rgb, c.way < 0 ? warm : white) << c.start;
    for (const FilterReading &r : seen) EXPECT_EQ(r.on, 1u) << c.start;
    ExpectGradual(seen, c.way, c.start);
    EXPECT_EQ(resident.Stop(SIGTERM), 0);
    EXPECT_EQ(resident.errors(), "");
    EXPECT_EQ(Stored().ModeId, 0) << c.start;  // the profile keeps the user's colour
  }
}

// A window opened mid-dusk beside the resident instance reckons the dusk as the resident
// does: the steps of both together still fall a point at a time.
TEST_F(Kelvo2Test, AWindowOpenedMidDuskAgreesWithTheResidentInstance) {
  const std::string fakeTime = FakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteProfile("Accepted=1\nOn=0\nSchedOn=1\nSchedSun=1\n");
  constexpr int kPace = 240;
  const auto started = std::chrono::steady_clock::now();
  ChildProcess resident({kKelvo2, "/APPLY"},
                        Env({{"LD_PRELOAD", fakeTime.c_str()},
                             {"FAKETIME", "@2026-12-16 15:51:00 x240"},
                             {"TZ", "Europe/Berlin"}}),
                        ChildErrors::kCollected);
  std::vector<FilterReading> seen =
      ReadSteps(*chain_, 0, [](const FilterReading &r) { return r.on == 1 && r.rgb.b <= 90; });
  ASSERT_FALSE(seen.empty());
  ASSERT_LE(seen.back().rgb.b, 90);
  // The window's faked clock starts where the resident's stands, a few seconds ahead
  // rather than behind.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  const long faked = (15 * 60 + 51) * 60 + elapsed * kPace / 1000 + 5;
  char start[64];
  std::snprintf(start, sizeof start, "@2026-12-16 %02ld:%02ld:%02ld x%d", faked / 3600,
                faked / 60 % 60, faked % 60, kPace);
  ChildProcess panel(
      {kKelvo2},
      WindowEnv({{"LD_PRELOAD", fakeTime.c_str()}, {"FAKETIME", start}, {"TZ", "Europe/Berlin"}}));
  const auto window = WaitForWindow("Kelvo 0.0.23");
  ASSERT_TRUE(window);
  const kv::panel::Rgb warm{100, 85, 65};
  const std::vector<FilterReading> rest = ReadSteps(
      *chain_, seen.back().changes, [&](const FilterReading &r) { return r.rgb == warm; });
  seen.insert(seen.end(), rest.begin(), rest.end());
  std::erase_if(seen, [](const FilterReading &r) { return r.on == 0; });  // before sunset
  EXPECT_EQ(seen.front().rgb, (kv::panel::Rgb{100, 100, 100}));
  EXPECT_EQ(seen.back().rgb, warm);
  ExpectGradual(seen, -1, start);
  window->Close();
  EXPECT_EQ(panel.Finish(), 0);
  EXPECT_EQ(resident.Stop(SIGTERM), 0);
  EXPECT_EQ(resident.errors(), "");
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

// /TEMP stores the custom colour and applies the settings once, also with the schedule
// on: the stored On stands, and the program ends.
TEST_F(Kelvo2Test, TheTemperatureOptionStoresTheCustomColourAndAppliesItOnce) {
  struct TemperatureCase {
    const char *option, *profile;
    ULONG on, g, b;  // 3400 K: 100/76.89/52.43 %; 2000 K: 100/54.36/8.68 %
  };
  const TemperatureCase cases[] = {{"/TEMP:3400K", "Accepted=1\nModeId=red\n", 1, 77, 52},
                                   {"-temp:2000", "Accepted=1\nOn=0\nSchedOn=1\n", 0, 54, 9}};
  int changes = 0;
  for (const TemperatureCase &c : cases) {
    WriteProfile(c.profile);
    const ProgramResult result = RunProgram({kKelvo2, c.option}, Env());
    EXPECT_EQ(result.exitCode, 0) << c.option << ": " << result.err;
    EXPECT_EQ(ConfigChanges(), ++changes) << c.option;
    EXPECT_EQ(Word(counter::kCfgEnabled), c.on) << c.option;
    EXPECT_EQ(Word(counter::kCfgR), 100u) << c.option;
    EXPECT_EQ(Word(counter::kCfgG), c.g) << c.option;
    EXPECT_EQ(Word(counter::kCfgB), c.b) << c.option;
    const PanelSettings stored = Stored();
    EXPECT_EQ(stored.CustomR, 100) << c.option;
    EXPECT_EQ(stored.CustomG, static_cast<std::int32_t>(c.g)) << c.option;
    EXPECT_EQ(stored.CustomB, static_cast<std::int32_t>(c.b)) << c.option;
    EXPECT_EQ(stored.On, static_cast<std::int32_t>(c.on)) << c.option;
    EXPECT_NE(ProfileText().find("ModeId=CUSTOM\n"), std::string::npos) << ProfileText();
  }
}

TEST_F(Kelvo2Test, TheTemperatureOptionRefusesABadValueAndStoresBeforeTheNotice) {
  WriteProfile("Accepted=1\nModeId=red\n");
  const std::string before = ProfileText();
  for (const char *bad : {"/TEMP:999", "-Temp:6501K", "/TEMP:12x4"}) {
    const ProgramResult result = RunProgram({kKelvo2, bad}, Env());
    EXPECT_EQ(result.exitCode, 2) << bad;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ProfileText(), before) << bad;
  }
  EXPECT_EQ(ConfigChanges(), 0);
  // Never confirmed: the colour is stored, nothing applied.
  WriteProfile("ModeId=red\n");
  const ProgramResult result = RunProgram({kKelvo2, "/TEMP:3400"}, Env());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.err,
            "kelvo2: /TEMP applies nothing until the notice was confirmed once in the window\n");
  EXPECT_EQ(Stored().ModeId, kv::panel::kCustomMode);
  EXPECT_EQ(Stored().CustomG, 77);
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
