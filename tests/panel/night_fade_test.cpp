// Gradual dusk and dawn: the depth into the night by the clock and by the sun, the
// percentages at a depth, and the schedule stepping the real filter through them on a
// clock the test sets.
#include "panel/night_fade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/counter_words.h"
#include "panel/schedule.h"
#include "panel/status_line.h"
#include "panel/sun_times.h"
#include "tests/panel/scoped_zone.h"
#include "tests/support/chain_holder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::panel;
namespace counter = kv::counter;

constexpr std::int32_t At(std::int32_t hours, std::int32_t minutes, std::int32_t seconds = 0) {
  return (hours * 60 + minutes) * 60 + seconds;
}

TEST(NightFadeTest, PercentagesAtADepth) {
  const struct {
    Rgb full;
    std::int32_t depth;
    Rgb faded;
  } cases[] = {
      {{100, 85, 65}, 0, {100, 100, 100}},  {{100, 85, 65}, kFullNight, {100, 85, 65}},
      {{100, 85, 65}, 500, {100, 92, 82}},  {{100, 85, 65}, 29, {100, 100, 99}},
      {{1, 1, 1}, 505, {50, 50, 50}},       {{35, 100, 35}, 999, {35, 100, 35}},
      {{100, 85, 65}, -5, {100, 100, 100}}, {{100, 85, 65}, 1200, {100, 85, 65}},
  };
  for (const auto &c : cases) EXPECT_EQ(FadedRgb(c.full, c.depth), c.faded) << c.depth;
}

TEST(NightFadeTest, DepthInAFixedWindow) {
  const struct {
    std::int32_t from, to, minutes, second, depth;
  } cases[] = {
      {1200, 420, 30, At(20, 0), 0},           {1200, 420, 30, At(20, 15), 500},
      {1200, 420, 30, At(20, 30), kFullNight}, {1200, 420, 30, At(0, 0), kFullNight},
      {1200, 420, 30, At(6, 45), 500},         {1200, 420, 30, At(6, 59, 59), 0},
      {1200, 420, 30, At(12, 0), kFullNight},  {1200, 420, 30, At(7, 0), kFullNight},
      {1200, 420, 0, At(20, 0), kFullNight},   {1200, 1230, 30, At(20, 15), 500},
      {1200, 1200, 30, At(20, 0), kFullNight}, {0, 1425, 120, At(23, 44, 30), 4},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FixedWindowDepth(c.from, c.to, c.minutes, c.second), c.depth)
        << c.from << "-" << c.to << " over " << c.minutes << " at " << c.second;
}

TEST(NightFadeTest, DepthByTheSunAndWhenItIsGradual) {
  EXPECT_EQ(SunDepth(10), 0);
  EXPECT_EQ(SunDepth(-0.833), 0);
  EXPECT_EQ(SunDepth(-0.833 - 5.167 / 2), 500);
  EXPECT_EQ(SunDepth(-6), kFullNight);
  EXPECT_EQ(SunDepth(-40), kFullNight);
  const struct {
    std::int32_t sun;
    std::optional<std::int32_t> transition;
    bool gradual;
  } cases[] = {{0, std::nullopt, false}, {0, 0, false}, {0, 30, true},
               {1, std::nullopt, true},  {1, 0, false}, {1, 1, true}};
  for (const auto &c : cases) {
    PanelSettings settings;
    settings.SchedSun = c.sun;
    settings.Transition = c.transition;
    EXPECT_EQ(GradualTransitions(settings), c.gradual) << c.sun << " " << c.transition.value_or(-1);
  }
  PanelSettings settings;
  SetGradualTransitions(settings, true);
  EXPECT_TRUE(GradualTransitions(settings));
  SetGradualTransitions(settings, false);
  EXPECT_EQ(settings.Transition, 0);
}

TEST(SunElevationTest, StandsAtTheSunsetsHeightAtSunsetAndHighAtMidsummerNoon) {
  const ScopedZone zone("Europe/Berlin");
  const Place berlin{52.52, 13.405};
  const LocalDate day{2024, 12, 16};
  const SunTimes sun = SunTimesOn(day, berlin);
  // The times are rounded to the minute, in which the sun moves a sixth of a degree.
  EXPECT_NEAR(SunElevationAt(UnixSecondsOf({day, sun.sunset * 60}), berlin), -0.833, 0.2);
  EXPECT_NEAR(SunElevationAt(UnixSecondsOf({day, sun.sunrise * 60}), berlin), -0.833, 0.2);
  const LocalTime noon{{2024, 6, 21}, At(13, 14)};  // solar noon, in summer time
  EXPECT_NEAR(SunElevationAt(UnixSecondsOf(noon), berlin), 90 - 52.52 + 23.44, 0.1);
}

// The schedule against the real filter, with a holder process keeping its state, ticking
// as a keeper does: at the times NextTick asks for.
class ScheduleFadeTest : public ::testing::Test {
 protected:
  ScheduleFadeTest() {
    const std::filesystem::path library = KV_FILTER_LIBRARY_PATH;
    std::filesystem::copy_file(library, libDir_ / library.filename().string());
    settings_.SchedOn = 1;
    settings_.Accepted = 1;
    EXPECT_EQ(chain_("init 5"), 0u);
  }

  // Ticks from `from` to `to` (seconds on the test's clock); the percentages of every
  // step the filter received, the switches included.
  std::vector<Rgb> Run(std::int32_t from, std::int32_t to) {
    std::vector<Rgb> sent;
    for (now_.second = from; now_.second < to;) {
      const bool switched = schedule_.Evaluate(false, profile_, settings_, link_);
      if (switched || schedule_.Fade(settings_, link_)) sent.push_back(Sent());
      now_.second += static_cast<std::int32_t>(
          std::chrono::duration_cast<std::chrono::seconds>(schedule_.NextTick(settings_, link_))
              .count());
    }
    return sent;
  }

  // The filter's percentages, as the display chain sees them.
  Rgb Sent() {
    return {static_cast<std::int32_t>(chain_.Word(counter::kCfgR)),
            static_cast<std::int32_t>(chain_.Word(counter::kCfgG)),
            static_cast<std::int32_t>(chain_.Word(counter::kCfgB))};
  }

  TempDir libDir_, runtimeDir_;
  ScopedEnv libPath_{"KELVO_LIBPATH", libDir_.path().c_str()};
  ScopedEnv runtimePath_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
  kv::test::ChainHolder chain_{kv::test::EnvironmentWith({})};
  std::string profile_ = libDir_ / "KELVO2.INI";
  LocalTime now_;
  Schedule schedule_{[this] { return now_; }};
  PanelSettings settings_;
  FilterLink link_;
};

// Every step moves each channel by one point at most, all the same way.
void ExpectSteps(const std::vector<Rgb> &sent, int way, const std::string &what) {
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const Rgb &a = sent[i - 1], &b = sent[i];
    for (const auto channel : {&Rgb::r, &Rgb::g, &Rgb::b}) {
      const std::int32_t move = (b.*channel - a.*channel) * way;
      EXPECT_TRUE(move == 0 || move == 1) << what << ": step " << i << " moves by " << move;
    }
    EXPECT_NE(a, b) << what << ": step " << i << " sent nothing new";
  }
}

TEST_F(ScheduleFadeTest, TheSunBringsTheNightFromSunsetToCivilDuskAndTakesItBeforeSunrise) {
  const ScopedZone zone("Europe/Berlin");
  settings_.SchedSun = 1;
  settings_.Latitude = 52.52;
  settings_.Longitude = 13.405;
  const Place berlin{52.52, 13.405};
  // Dusk on 16 December 2024: sunset 15:52.
  now_.date = {2024, 12, 16};
  const std::int32_t sunset = SunTimesOn(now_.date, berlin).sunset * 60;
  EXPECT_TRUE(Run(sunset - 60, sunset).size() == 1 && settings_.On == 0);  // decided: day
  std::vector<Rgb> dusk = Run(sunset, sunset + At(1, 30));
  ASSERT_FALSE(dusk.empty());
  EXPECT_EQ(dusk.front(), (Rgb{100, 100, 100}));
  EXPECT_EQ(dusk.back(), (Rgb{100, 85, 65}));
  EXPECT_GE(dusk.size(), 36u);  // the switch, then a step at least per point of blue
  ExpectSteps(dusk, -1, "dusk");
  EXPECT_EQ(schedule_.NextTick(settings_, link_), kScheduleTick);  // the night is full
  // The last step came when the sun reached 6 degrees below the horizon, not before.
  std::int32_t full = sunset;
  while (SunElevationAt(UnixSecondsOf({now_.date, full}), berlin) > -6) full += 10;
  now_.second = full - 60;
  EXPECT_NE(FadedRgb({100, 85, 65}, schedule_.DepthNow(settings_)), (Rgb{100, 85, 65}));
  // Dawn on 17 December: sunrise 08:12; night mode off at sunrise, as ever.
  now_.date = {2024, 12, 17};
  const std::int32_t sunrise = SunTimesOn(now_.date, berlin).sunrise * 60;
  std::vector<Rgb> dawn = Run(At(6, 0), sunrise + 60);
  ASSERT_GE(dawn.size(), 2u);
  EXPECT_EQ(settings_.On, 0);
  EXPECT_EQ(chain_.Word(counter::kCfgEnabled), 0u);
  dawn.pop_back();  // the switch off
  EXPECT_EQ(dawn.back(), (Rgb{100, 100, 100}));
  EXPECT_GE(dawn.size(), 35u);
  ExpectSteps(dawn, +1, "dawn");
}

TEST_F(ScheduleFadeTest, FixedTimesSpreadTheChangeOverTheTransitionOrSwitchAtOnce) {
  const ScopedZone zone("UTC");
  now_.date = {2024, 12, 16};
  settings_.ModeId = 4;  // AMBER, 100/45/8: 92 points of blue
  settings_.Transition = 30;
  EXPECT_TRUE(Run(At(19, 0), At(20, 0)).size() == 1 && settings_.On == 0);
  std::vector<Rgb> dusk = Run(At(20, 0), At(21, 0));
  EXPECT_EQ(dusk.front(), (Rgb{100, 100, 100}));
  EXPECT_EQ(dusk.back(), (Rgb{100, 45, 8}));
  EXPECT_GE(dusk.size(), 93u);
  ExpectSteps(dusk, -1, "from");
  now_.second = At(20, 29);
  EXPECT_NE(FadedRgb({100, 45, 8}, schedule_.DepthNow(settings_)), (Rgb{100, 45, 8}));
  std::vector<Rgb> dawn = Run(At(6, 0), At(7, 1));
  ASSERT_GE(dawn.size(), 93u);  // the steps, and the switch off at 07:00
  EXPECT_EQ(settings_.On, 0);
  dawn.pop_back();
  EXPECT_EQ(dawn.back(), (Rgb{100, 100, 100}));
  ExpectSteps(dawn, +1, "to");
  // Without the key, or with 0: the whole colour at the boundary minute.
  for (const std::optional<std::int32_t> transition : {std::optional<std::int32_t>{}, {0}}) {
    settings_.Transition = transition;
    schedule_.SetLastSchedState(0);
    EXPECT_EQ(Run(At(20, 0), At(21, 0)), (std::vector<Rgb>{{100, 45, 8}}));
    EXPECT_EQ(schedule_.NextTick(settings_, link_), kScheduleTick);
  }
}

// A crossing found late, after the machine slept through the evening: the night as deep
// as it stands, not a dusk replayed from white.
TEST_F(ScheduleFadeTest, ACrossingFoundLateTakesTheDepthOfNow) {
  const ScopedZone zone("UTC");
  now_.date = {2024, 12, 16};
  settings_.Transition = 30;
  Run(At(19, 0), At(19, 1));
  EXPECT_EQ(settings_.On, 0);
  EXPECT_EQ(Run(At(2, 0), At(2, 1)), (std::vector<Rgb>{{100, 85, 65}}));
}

TEST_F(ScheduleFadeTest, AHandSwitchDuringTheTransitionHoldsUntilTheNextBoundary) {
  const ScopedZone zone("UTC");
  now_.date = {2024, 12, 16};
  settings_.Transition = 60;
  Run(At(19, 59), At(20, 10));
  settings_.On = 0;  // by hand, as the window sends it
  link_.ApplyConfig(settings_);
  EXPECT_TRUE(Run(At(20, 10), At(23, 0)).empty());
  EXPECT_EQ(chain_.Word(counter::kCfgEnabled), 0u);
  // On again by hand at 20:30: where the dusk stands by then, and on from there.
  now_.second = At(20, 30);
  schedule_.Fade(settings_, link_);
  settings_.On = 1;
  link_.ApplyConfig(settings_);
  EXPECT_EQ(Sent(), FadedRgb({100, 85, 65}, 500));
  EXPECT_EQ(StatusText(link_, settings_), "Active: R 100%  G 92%  B 82%");  // what it has
  const std::vector<Rgb> rest = Run(At(20, 30), At(21, 30));
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), (Rgb{100, 85, 65}));
  ExpectSteps(rest, -1, "after the hand switch");
}

}  // namespace
