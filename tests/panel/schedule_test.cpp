// The schedule's window and its transitions, on a clock the test sets; and the real
// clock, under faketime.
#include "panel/schedule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/scoped_env.h"
#include "tests/platform/temp_dir.h"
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
      {At(20, 0), At(7, 0), At(19, 59), false}, {At(20, 0), At(7, 0), At(20, 0), true},
      {At(20, 0), At(7, 0), At(6, 59), true},   {At(20, 0), At(7, 0), At(7, 0), false},
      {At(20, 0), At(7, 0), At(0, 0), true},    {At(20, 0), At(7, 0), At(12, 0), false},
      {At(0, 0), At(23, 45), At(0, 0), true},   {At(0, 0), At(23, 45), At(23, 44), true},
      {At(0, 0), At(23, 45), At(23, 45), false}, {At(0, 0), At(23, 45), At(23, 59), false},
      {At(10, 0), At(10, 0), At(10, 0), false}, {At(10, 0), At(10, 0), At(3, 0), false},
      {At(0, 0), At(0, 0), At(0, 0), false},
  };
  for (const WindowCase &c : cases) {
    PanelSettings settings;
    settings.SchedFrom = c.from;
    settings.SchedTo = c.to;
    EXPECT_EQ(InScheduleWindow(settings, c.t), c.inside)
        << c.from << "-" << c.to << " at " << c.t;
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
  settings_.On = 0;  // by hand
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

// The real clock: the local wall-clock minute, seconds ignored. faketime starts the clock
// at the given time and lets it run, so each time leaves the program half a minute.
TEST(MinutesNowTest, ReadsTheLocalWallClock) {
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
                   EnvironmentWith({{"TZ", c.zone},
                                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}}));
    EXPECT_EQ(result.out, c.minutes) << c.time << " " << c.zone << ": " << result.err;
  }
}

}  // namespace
