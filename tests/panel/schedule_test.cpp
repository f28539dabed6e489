// The schedule's window and its transitions, on a clock the test sets; and the real
// clock, under faketime.
#include "panel/schedule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/panel/scoped_zone.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

using namespace kv::panel;
using kv::test::EnvironmentWith;
using kv::test::OnPath;
using kv::test::ProgramResult;
using kv::test::RunProgram;

constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes) { return hours * 60 + minutes; }

struct WindowCase {
  std::int32_t from, to, t;
  bool inside;
};

TEST(ScheduleWindowTest, StartMinuteBelongsToItEndMinuteDoesNot) {
  const WindowCase cases[] = {
      {At(20, 0), At(7, 0), At(19, 59), false},  {At(20, 0), At(7, 0), At(20, 0), true},
      {At(20, 0), At(7, 0), At(6, 59), true},    {At(20, 0), At(7, 0), At(7, 0), false},
      {At(20, 0), At(7, 0), At(0, 0), true},     {At(20, 0), At(7, 0), At(12, 0), false},
      {At(0, 0), At(23, 45), At(0, 0), true},    {At(0, 0), At(23, 45), At(23, 44), true},
      {At(0, 0), At(23, 45), At(23, 45), false}, {At(0, 0), At(23, 45), At(23, 59), false},
      {At(10, 0), At(10, 0), At(10, 0), false},  {At(10, 0), At(10, 0), At(3, 0), false},
      {At(0, 0), At(0, 0), At(0, 0), false},
  };
  for (const WindowCase &c : cases) {
    PanelSettings settings;
    settings.SchedFrom = c.from;
    settings.SchedTo = c.to;
    EXPECT_EQ(InScheduleWindow(settings, c.t), c.inside) << c.from << "-" << c.to << " at " << c.t;
  }
}

// A filter link whose library is never found: the schedule's decisions show in the
// settings, and an unbound filter must not hold them up.
class ScheduleTest : public ::testing::Test {
 protected:
  ScheduleTest() { settings_.SchedOn = 1; }

  bool Tick(std::int32_t minute, bool reload = false) {
    now_ = minute;
    return schedule_.Evaluate(reload, dir_ / "KELVO2.INI", settings_, link_);
  }

  TempDir dir_;
  ScopedEnv libPath_{"KELVO_LIBPATH", dir_.path().c_str()};
  FilterLink link_{"NOFILTER"};
  std::int32_t now_ = 0;
  Schedule schedule_{[this] { return now_; }};
  PanelSettings settings_;
};

TEST_F(ScheduleTest, SwitchesAtBoundariesAndLeavesAHandMadeChoiceUntilTheNext) {
  EXPECT_EQ(schedule_.lastSchedState(), -1);
  EXPECT_TRUE(Tick(At(21, 0)));  // undecided: decides at once
  EXPECT_EQ(settings_.On, 1);
  EXPECT_EQ(link_.status(), FilterStatus::kLoadFailed);  // tried, and it still counts
  settings_.On = 0;                                      // by hand
  EXPECT_FALSE(Tick(At(21, 30)));
  EXPECT_FALSE(Tick(At(6, 59)));
  EXPECT_EQ(settings_.On, 0);
  EXPECT_TRUE(Tick(At(7, 0)));  // the next boundary sets off again
  EXPECT_EQ(settings_.On, 0);
  EXPECT_EQ(schedule_.lastSchedState(), 0);
  EXPECT_FALSE(Tick(At(19, 59)));
  EXPECT_TRUE(Tick(At(20, 0)));
  EXPECT_EQ(settings_.On, 1);
  EXPECT_TRUE(Tick(At(19, 0)));  // a clock set back across the boundary
  EXPECT_EQ(settings_.On, 0);
}

TEST_F(ScheduleTest, DisabledScheduleForgetsItsStateAndLeavesOnAlone) {
  EXPECT_TRUE(Tick(At(22, 0)));
  settings_.SchedOn = 0;
  settings_.On = 0;
  EXPECT_FALSE(Tick(At(22, 15)));
  EXPECT_EQ(schedule_.lastSchedState(), -1);
  EXPECT_EQ(settings_.On, 0);
  settings_.SchedOn = 1;  // enabled again: a fresh decision
  EXPECT_TRUE(Tick(At(22, 30)));
  EXPECT_EQ(settings_.On, 1);
}

TEST_F(ScheduleTest, AnEmptyWindowSwitchesOffOnceAndStaysOff) {
  settings_.SchedFrom = settings_.SchedTo = At(10, 0);
  EXPECT_TRUE(Tick(At(10, 0)));
  EXPECT_EQ(settings_.On, 0);
  EXPECT_FALSE(Tick(At(11, 0)));
  EXPECT_EQ(settings_.On, 0);
}

TEST_F(ScheduleTest, ReloadTakesTheProfilesValuesBeforeDeciding) {
  std::ofstream(dir_ / "KELVO2.INI")
      << "[Kelvo2]\nOn=1\nModeId=RED\nSchedOn=1\nSchedFrom=1320\nSchedTo=360\n";
  settings_.SchedOn = 0;
  EXPECT_TRUE(Tick(At(12, 0), true));  // 22:00-06:00, outside
  EXPECT_EQ(settings_.On, 0);
  EXPECT_EQ(settings_.ModeId, 10);
  // No boundary: the re-read On stands in the record, but nothing is decided.
  EXPECT_FALSE(Tick(At(12, 30), true));
  EXPECT_EQ(settings_.On, 1);
  EXPECT_TRUE(Tick(At(22, 0), true));
  EXPECT_EQ(settings_.On, 1);
}

TEST(NightWindowTest, TheSunsWindowRunsFromSunsetToSunrise) {
  using Kind = NightWindow::Kind;
  struct Case {
    NightWindow window;
    std::int32_t t;
    bool inside;
  };
  const NightWindow evening{Kind::kSun, At(16, 2), At(8, 9)};
  const NightWindow lateSunset{Kind::kSun, 1440 + 20, At(2, 0)};  // sets after midnight
  const NightWindow earlySunrise{Kind::kSun, At(23, 50), -10};    // rose the evening before
  const Case cases[] = {
      {evening, At(16, 1), false},
      {evening, At(16, 2), true},
      {evening, At(23, 59), true},
      {evening, At(0, 0), true},
      {evening, At(8, 8), true},
      {evening, At(8, 9), false},
      {evening, At(12, 0), false},
      {lateSunset, At(23, 59), false},
      {lateSunset, At(1, 0), true},
      {earlySunrise, At(0, 0), false},
      {earlySunrise, At(23, 50), true},
      {{Kind::kPolarDay}, At(0, 0), false},
      {{Kind::kPolarDay}, At(23, 0), false},
      {{Kind::kPolarNight}, At(12, 0), true},
      {{Kind::kPolarNight}, At(0, 0), true},
      {{Kind::kFixed, At(20, 0), At(7, 0)}, At(6, 59), true},
      {{Kind::kFixed, At(20, 0), At(7, 0)}, At(7, 0), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(InNightWindow(c.window, c.t), c.inside)
        << static_cast<int>(c.window.kind) << " " << c.window.from << "-" << c.window.to << " at "
        << c.t;
}

TEST(NightWindowTest, TheSunsWindowNeedsAPlaceElseTheFixedTimesServe) {
  const ScopedZone zone("Europe/Berlin");
  PanelSettings settings;
  settings.SchedSun = 1;
  const LocalDate winter{2024, 12, 21};
  NightWindow window = ScheduleWindowOn(settings, winter);  // the place from TZ
  EXPECT_EQ(window.kind, NightWindow::Kind::kSun);
  EXPECT_NEAR(window.from, At(15, 54), 2);
  EXPECT_NEAR(window.to, At(8, 15), 2);
  settings.Latitude = -33.87;  // one coordinate alone does not make a place
  EXPECT_EQ(ScheduleWindowOn(settings, winter).from, window.from);
  settings.Longitude = 151.21;  // Sydney's summer sun on Berlin's clock
  window = ScheduleWindowOn(settings, winter);
  EXPECT_NEAR(window.from, At(10, 5), 2);
  EXPECT_NEAR(window.to, At(19, 41) - 1440, 2);  // rose the evening before, by Berlin's date
  settings.Latitude = 78.22;
  settings.Longitude = 15.65;
  EXPECT_EQ(ScheduleWindowOn(settings, winter).kind, NightWindow::Kind::kPolarNight);
  settings.SchedSun = 0;
  window = ScheduleWindowOn(settings, winter);
  EXPECT_EQ(window.kind, NightWindow::Kind::kFixed);
  EXPECT_EQ(window.from, 1200);
  EXPECT_FALSE(window.noPlace);

  const ScopedZone utc("UTC");  // no place to be had from the zone
  PanelSettings noPlace;
  noPlace.SchedSun = 1;
  window = ScheduleWindowOn(noPlace, winter);
  EXPECT_EQ(window.kind, NightWindow::Kind::kFixed);
  EXPECT_TRUE(window.noPlace);
  EXPECT_EQ(window.from, 1200);
  EXPECT_EQ(window.to, 420);
}

// The sun schedule's transitions on a clock and a date the test sets, in Berlin, where the
// fixed 20:00-07:00 window would decide each of these minutes the other way.
TEST_F(ScheduleTest, TheSunScheduleSwitchesAtSunsetAndSunrise) {
  const ScopedZone zone("Europe/Berlin");
  LocalDate today{2024, 12, 16};
  schedule_ = Schedule([this] { return now_; }, [&today] { return today; });
  settings_.SchedSun = 1;
  settings_.Latitude = 52.52;
  settings_.Longitude = 13.405;
  const NightWindow window = schedule_.WindowToday(settings_);
  ASSERT_EQ(window.kind, NightWindow::Kind::kSun);
  EXPECT_TRUE(Tick(window.from - 1));  // undecided: decides at once, outside
  EXPECT_EQ(settings_.On, 0);
  EXPECT_FALSE(Tick(window.from - 1));
  EXPECT_TRUE(Tick(window.from + 5));  // a few minutes after sunset
  EXPECT_EQ(settings_.On, 1);
  EXPECT_FALSE(Tick(At(19, 0)));
  settings_.On = 0;  // by hand, until the next boundary
  EXPECT_FALSE(Tick(At(23, 0)));
  today = {2024, 12, 17};
  EXPECT_FALSE(Tick(At(7, 30)));  // before sunrise: still the night
  EXPECT_EQ(settings_.On, 0);
  EXPECT_TRUE(Tick(window.to + 3));  // after sunrise
  EXPECT_EQ(settings_.On, 0);
  EXPECT_EQ(schedule_.lastSchedState(), 0);
  EXPECT_FALSE(Tick(At(12, 0)));
  settings_.Latitude = 78.22;  // Svalbard: the polar night has no boundary at all
  EXPECT_TRUE(Tick(At(12, 0)));
  EXPECT_EQ(settings_.On, 1);
  EXPECT_FALSE(Tick(At(13, 0)));
}

// Far from the zone's meridian a sunrise falls on the local day before: Tokyo's sun on
// UTC's clock rises at about 19:25 UTC and sets at about 10:00 UTC in June. The schedule
// decides by the instant, not by the day's own window.
TEST_F(ScheduleTest, TheSunScheduleDecidesByTheInstantFarFromTheZonesMeridian) {
  const ScopedZone zone("UTC");
  schedule_ = Schedule([this] { return now_; }, [] { return LocalDate{2024, 6, 21}; });
  settings_.SchedSun = 1;
  settings_.Latitude = 35.68;
  settings_.Longitude = 139.69;
  const struct {
    std::int32_t t;
    bool down;
  } cases[] = {{At(9, 50), false},  {At(10, 10), true},  {At(15, 0), true},   {At(19, 15), true},
               {At(19, 35), false}, {At(22, 30), false}, {At(23, 59), false}, {At(0, 0), false}};
  for (const auto &c : cases) {
    schedule_.SetLastSchedState(-1);
    Tick(c.t);
    EXPECT_EQ(settings_.On, c.down ? 1 : 0) << "at " << c.t;
  }
}

// The real clock: the local wall-clock minute, seconds ignored. faketime starts the clock
// at the given time and lets it run, so each time leaves the program half a minute.
TEST(LocalTimeNowTest, ReadsTheLocalWallClock) {
  if (!OnPath("faketime")) GTEST_SKIP() << "faketime is not installed";
  struct ClockCase {
    const char *time, *zone, *minutes;  // the zone the faked time is read in
  };
  const ClockCase cases[] = {
      {"2026-12-16 20:00:00", "UTC", "1200\n"},
      {"2026-12-16 06:59:20", "UTC", "419\n"},
      {"2026-12-16 23:59:30", "UTC", "1439\n"},
  };
  for (const ClockCase &c : cases) {
    // The sanitizer runtime need not be the first library when faketime's comes first.
    const ProgramResult result =
        RunProgram({"/usr/bin/env", "faketime", c.time, KV_PANEL_PROBE_PATH, "minutes"},
                   EnvironmentWith({{"TZ", c.zone}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}}));
    EXPECT_EQ(result.out, c.minutes) << c.time << " " << c.zone << ": " << result.err;
  }
}

}  // namespace
