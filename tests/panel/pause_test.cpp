// Pausing night mode: when a pause ends, the schedule's next switch the tray names, the
// tray's tooltip, and the resident keeper's switches and pauses against the real filter.
#include "panel/pause.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "common/counter_words.h"
#include "panel/profile_settings.h"
#include "panel/resident_keeper.h"
#include "panel/sun_times.h"
#include "panel/tray_text.h"
#include "tests/panel/scoped_zone.h"
#include "tests/support/chain_holder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::panel;
namespace counter = kv::counter;

// Seconds since 1970 of a local time in the zone the test set.
std::time_t At(LocalDate date, std::int32_t hours, std::int32_t minutes) {
  return static_cast<std::time_t>(UnixSecondsOf({date, (hours * 60 + minutes) * 60}));
}

constexpr LocalDate kDay{2024, 12, 16}, kNextDay{2024, 12, 17};

TEST(PauseTest, TheScheduleNamesItsNextSwitchAndAPauseUntilTomorrowEndsThere) {
  const ScopedZone zone("Europe/Berlin");
  PanelSettings fixed;
  fixed.SchedOn = 1;  // 20:00-07:00
  PanelSettings sun = fixed;
  sun.SchedSun = 1;
  sun.Latitude = 52.52;
  sun.Longitude = 13.405;
  PanelSettings polar = sun;
  polar.Latitude = 78.22;
  PanelSettings empty = fixed;
  empty.SchedTo = empty.SchedFrom;
  const PanelSettings none;
  const SunTimes tomorrow = SunTimesOn(kNextDay, {52.52, 13.405});
  const std::time_t sunriseTomorrow = At(kNextDay, 0, tomorrow.sunrise);
  const std::time_t sunsetTomorrow = At(kNextDay, 0, tomorrow.sunset);
  const struct {
    const char *what;
    const PanelSettings &settings;
    std::time_t now;
    bool on;
    std::optional<std::time_t> next;
  } cases[] = {
      {"fixed, noon, on", fixed, At(kDay, 12, 0), true, At(kDay, 20, 0)},
      {"fixed, noon, off", fixed, At(kDay, 12, 0), false, At(kNextDay, 7, 0)},
      {"fixed, at 20:00, on", fixed, At(kDay, 20, 0), true, At(kNextDay, 20, 0)},
      {"fixed, 03:00, off", fixed, At(kNextDay, 3, 0), false, At(kNextDay, 7, 0)},
      {"sun, noon, on", sun, At(kDay, 12, 0), true, At(kDay, 15, 52)},
      {"sun, evening, off", sun, At(kDay, 18, 0), false, sunriseTomorrow},
      {"polar night", polar, At(kDay, 12, 0), true, std::nullopt},
      {"empty window", empty, At(kDay, 12, 0), true, std::nullopt},
      {"no schedule", none, At(kDay, 12, 0), true, std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<ScheduledSwitch> next = NextScheduledSwitch(c.settings, c.now, c.on);
    ASSERT_EQ(next.has_value(), c.next.has_value()) << c.what;
    if (!next) continue;
    EXPECT_EQ(next->on, c.on) << c.what;
    EXPECT_EQ(next->at, *c.next) << c.what;
  }
  // A pause of an hour, and until the schedule next switches on or, without one, the
  // next morning at 07:00.
  EXPECT_EQ(PauseEnd(PauseLength::kOneHour, fixed, At(kDay, 21, 30)), At(kDay, 22, 30));
  EXPECT_EQ(PauseEnd(PauseLength::kUntilTomorrow, fixed, At(kDay, 21, 30)), At(kNextDay, 20, 0));
  EXPECT_EQ(PauseEnd(PauseLength::kUntilTomorrow, sun, At(kDay, 21, 30)), sunsetTomorrow);
  EXPECT_EQ(PauseEnd(PauseLength::kUntilTomorrow, none, At(kDay, 21, 30)), At(kNextDay, 7, 0));
  EXPECT_EQ(PauseEnd(PauseLength::kUntilTomorrow, none, At(kNextDay, 3, 0)), At(kNextDay, 7, 0));
  EXPECT_EQ(PauseEnd(PauseLength::kUntilTomorrow, polar, At(kDay, 21, 30)), At(kNextDay, 7, 0));
  PanelSettings paused = none;
  paused.PausedUntil = At(kDay, 22, 0);
  EXPECT_TRUE(PausedAt(paused, At(kDay, 21, 59)));
  EXPECT_FALSE(PausedAt(paused, At(kDay, 22, 0)));
  EXPECT_FALSE(PausedAt(none, At(kDay, 21, 59)));
}

TEST(PauseTest, TheTooltipSaysTheStateThePercentagesAndWhatComesNext) {
  const ScopedZone zone("UTC");
  PanelSettings english, german;
  german.Lang = 0;
  german.On = 0;
  PanelSettings paused = english;
  paused.On = 0;
  const struct {
    const PanelSettings &settings;
    std::optional<std::time_t> pausedUntil;
    std::optional<ScheduledSwitch> next;
    const char *text;
  } cases[] = {
      {english, std::nullopt, ScheduledSwitch{false, At(kDay, 7, 13)},
       "Night mode on - R 100% G 92% B 82% - off at 07:13"},
      {english, std::nullopt, std::nullopt, "Night mode on - R 100% G 92% B 82%"},
      {german, std::nullopt, ScheduledSwitch{true, At(kDay, 20, 0)},
       "Nachtmodus aus - an um 20:00"},
      {paused, At(kDay, 22, 15), std::nullopt, "Night mode off - paused until 22:15"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TrayToolTip(c.settings, {100, 92, 82}, c.pausedUntil, c.next), c.text);
}

class CountingRepainter : public DesktopRepainter {
 public:
  void RepaintDesktop(RepaintMode mode) override { ++(mode == RepaintMode::kFull ? full : others); }
  int full = 0, others = 0;
};

// The keeper against a copy of the filter library of its own, a holder process playing
// the display chain, and a profile in a folder of the test's.
class ResidentKeeperTest : public ::testing::Test {
 protected:
  ResidentKeeperTest() {
    const std::filesystem::path library = KV_FILTER_LIBRARY_PATH;
    std::filesystem::copy_file(library, dir_ / library.filename().string());
    EXPECT_EQ(chain_("init 5"), 0u);
    state_.profilePath = dir_ / "KELVO2.INI";
    std::ofstream(state_.profilePath) << "[Kelvo2]\nAccepted=1\nOn=1\n";
    LoadSettings(state_.profilePath, state_.settings);
  }

  PanelSettings Stored() const {
    PanelSettings stored;
    LoadSettings(state_.profilePath, stored);
    return stored;
  }
  ULONG FilterOn() { return chain_.Word(counter::kCfgEnabled); }

  TempDir dir_, runtimeDir_;
  ScopedEnv libPath_{"KELVO_LIBPATH", dir_.path().c_str()};
  ScopedEnv runtimePath_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
  kv::test::ChainHolder chain_{kv::test::EnvironmentWith({})};
  PanelState state_;
  CountingRepainter repainter_;
  ResidentKeeper keeper_{state_, repainter_};
};

TEST_F(ResidentKeeperTest, PausesResumesAndSwitchesAndSavesEachChange) {
  ASSERT_EQ(keeper_.Start(), std::nullopt);
  EXPECT_EQ(FilterOn(), 1u);  // no schedule: the stored settings went out
  EXPECT_EQ(repainter_.others, 1);
  // A second keeper of the session ends at once, touching nothing.
  PanelState other;
  CountingRepainter otherRepainter;
  ResidentKeeper second(other, otherRepainter);
  EXPECT_EQ(second.Start(), 0);
  EXPECT_EQ(otherRepainter.full, 0);

  const std::time_t before = std::time(nullptr);
  keeper_.Pause(PauseLength::kOneHour);
  EXPECT_TRUE(keeper_.Paused());
  EXPECT_EQ(FilterOn(), 0u);
  PanelSettings stored = Stored();
  EXPECT_EQ(stored.On, 0);
  ASSERT_TRUE(stored.PausedUntil);
  EXPECT_GE(*stored.PausedUntil, before + 3600);
  EXPECT_LE(*stored.PausedUntil, std::time(nullptr) + 3600);
  EXPECT_LE(keeper_.NextTick(), std::chrono::seconds(30));
  ASSERT_TRUE(keeper_.Tick());  // a pause that lasts holds
  EXPECT_EQ(FilterOn(), 0u);
  keeper_.Resume();
  EXPECT_FALSE(keeper_.Paused());
  EXPECT_EQ(FilterOn(), 1u);
  EXPECT_EQ(Stored().On, 1);
  EXPECT_FALSE(Stored().PausedUntil);
  // A switch by hand ends a pause too.
  keeper_.Pause(PauseLength::kUntilTomorrow);
  keeper_.SwitchNightMode(true);
  EXPECT_FALSE(keeper_.Paused());
  EXPECT_EQ(FilterOn(), 1u);
  EXPECT_FALSE(Stored().PausedUntil);
  keeper_.SwitchNightMode(false);
  EXPECT_EQ(FilterOn(), 0u);
  EXPECT_EQ(Stored().On, 0);
}

TEST_F(ResidentKeeperTest, APauseEndsBySelfUnlessSwitchedMeanwhileAndOutlivesARestart) {
  // Paused by an earlier keeper until a minute from now: a new one keeps night mode off.
  std::ofstream(state_.profilePath)
      << "[Kelvo2]\nAccepted=1\nOn=0\nPausedUntil=" << std::time(nullptr) + 60 << "\n";
  LoadSettings(state_.profilePath, state_.settings);
  ASSERT_EQ(keeper_.Start(), std::nullopt);
  EXPECT_TRUE(keeper_.Paused());
  EXPECT_EQ(FilterOn(), 0u);
  EXPECT_LE(keeper_.NextTick(), std::chrono::seconds(61));
  // Its time over (as the profile now says): back on at the next tick, the key gone.
  std::ofstream(state_.profilePath)
      << "[Kelvo2]\nAccepted=1\nOn=0\nPausedUntil=" << std::time(nullptr) - 1 << "\n";
  ASSERT_TRUE(keeper_.Tick());
  EXPECT_EQ(FilterOn(), 1u);
  EXPECT_EQ(Stored().On, 1);
  EXPECT_FALSE(Stored().PausedUntil);
  // Switched on by hand elsewhere during a pause: the pause is dropped, nothing sent.
  std::ofstream(state_.profilePath)
      << "[Kelvo2]\nAccepted=1\nOn=1\nPausedUntil=" << std::time(nullptr) + 600 << "\n";
  const ULONG changes = chain_.Word(counter::kCfgChanges);
  ASSERT_TRUE(keeper_.Tick());
  EXPECT_FALSE(Stored().PausedUntil);
  EXPECT_EQ(chain_.Word(counter::kCfgChanges), changes);
}

TEST_F(ResidentKeeperTest, ActsOnWhatTheProfileSaysNowAndPausesOnlyWhatIsOn) {
  ASSERT_EQ(keeper_.Start(), std::nullopt);
  // Switched off in a window since the last tick: the click switches on again.
  std::ofstream(state_.profilePath) << "[Kelvo2]\nAccepted=1\nOn=0\n";
  keeper_.ToggleNightMode();
  EXPECT_EQ(Stored().On, 1);
  EXPECT_EQ(FilterOn(), 1u);
  // Night mode that is off has nothing to pause: no pause that would switch it on.
  keeper_.SwitchNightMode(false);
  keeper_.Pause(PauseLength::kOneHour);
  EXPECT_FALSE(keeper_.Paused());
  EXPECT_FALSE(Stored().PausedUntil);
  EXPECT_EQ(FilterOn(), 0u);
}

// Whatever a profile holds as a pause's end, the next tick comes within the usual 30 s.
TEST_F(ResidentKeeperTest, TheNextTickComesSoonWhateverThePausesEnd) {
  ASSERT_EQ(keeper_.Start(), std::nullopt);
  const std::time_t now = std::time(nullptr);
  for (const std::int64_t until :
       {std::int64_t{0}, std::int64_t{now} - 5, std::int64_t{now} + 5, std::int64_t{now} + 3600,
        std::int64_t{10'000'000'000'000'000}, std::numeric_limits<std::int64_t>::max()}) {
    std::ofstream(state_.profilePath)
        << "[Kelvo2]\nAccepted=1\nOn=0\nPausedUntil=" << until << "\n";
    keeper_.Reload();
    const std::chrono::milliseconds next = keeper_.NextTick();
    EXPECT_GE(next, std::chrono::milliseconds(1)) << until;
    EXPECT_LE(next, kScheduleTick) << until;
  }
}

}  // namespace
